// A few things a test does with the windows of an X server, kept apart from
// the program's headers (Xlib's names clash with them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Connects to the X server with that display name (":n").
bool xConnect(const std::string& displayName);
void xDisconnect();

struct XWindowFound {
    unsigned long id = 0;  // 0: none
    int width = 0;
    int height = 0;
};
// A shown top-level window with this name (or its title: the name, " - "
// and more), taken when two looks 100 ms apart find the same one; waits up
// to four seconds for it.
XWindowFound xFindWindow(const char* name);
// The window's name (its title) now; empty when it is gone.
std::string xWindowName(const XWindowFound& window);
// The window with its size now; id 0 when it is gone.
XWindowFound xLookAgain(const XWindowFound& window);
// The window's pixels as 0xRRGGBB, row after row.
std::vector<uint32_t> xCapture(const XWindowFound& window);
// One pixel of the window as 0xRRGGBB.
uint32_t xReadPixel(const XWindowFound& window, int x, int y);
// Asks the window to close, as a window manager does when the user closes it.
void xCloseWindow(const XWindowFound& window);
