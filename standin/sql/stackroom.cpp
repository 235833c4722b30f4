/*
 * Measures the calling thread's remaining stack as the distance from the current frame down to the
 * stack's lowest address, and compares it with a reserve.
 */
#include "stackroom.h"

#include <algorithm>
#include <cstdint>
#include <pthread.h>

namespace tsql {

namespace {

struct StackBounds {
    std::uintptr_t low = 0;
    size_t size = 0;
};

const StackBounds &bounds()
{
    // Looked up once per thread, as each has its own stack; a failed lookup leaves size 0, meaning
    // unknown.
    thread_local StackBounds b = [] {
        StackBounds s;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void *addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
                s.low = reinterpret_cast<std::uintptr_t>(addr);
                s.size = size;
            }
            pthread_attr_destroy(&attr);
        }
        return s;
    }();
    return b;
}

} // namespace

size_t stackLeft()
{
    const StackBounds &b = bounds();
    // The frame itself, never a sanitiser's copy of a local elsewhere.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // Unknown bounds count as unlimited room, so walks are not stopped.
    if (b.size == 0 || here < b.low)
        return SIZE_MAX;
    return size_t(here - b.low);
}

bool stackLow()
{
    const size_t size = bounds().size;
    // An 8 MiB stack keeps 1 MiB in reserve, a 512 KiB one 128 KiB.
    return size != 0 && stackLeft() < std::min<size_t>(size / 4, 1024 * 1024);
}

} // namespace tsql
