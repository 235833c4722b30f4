#pragma once
// The stack a deep walk of a statement may still use. Statements are parsed and translated by
// recursion; the depth limits keep that small in an optimised build, but a build with bigger
// frames (sanitisers, no optimisation) or a thread with a small stack reaches the end of its
// stack first. The walks stop, with the nesting message, while room for the rest is left.
#include <cstddef>

namespace tsql {

// Bytes of the calling thread's stack below the caller's frame.
size_t stackLeft();
// True when a walk should go no deeper: less than a quarter of the thread's stack (at most 1 MiB)
// is left for what follows (SQLite's own walk of the statement among it).
bool stackLow();

} // namespace tsql
