#pragma once
// The shell's own system pages in the main window's dispatch tables.
void RegisterShellPages();
