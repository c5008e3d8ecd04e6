#include "tests/support/x_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

Display* display = nullptr;

// A window can go between two requests (SDL replaces its first window when
// it picks a renderer, and the program ends); Xlib's own handler would end
// the test then. The request fails instead: XGetImage gives no image,
// XGetWindowAttributes and XFetchName give 0.
int ignoreError(Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

// The name itself, or the name followed by " - " and more.
bool titled(const char* windowName, const char* name) {
    const size_t length = std::strlen(name);
    return std::strncmp(windowName, name, length) == 0 &&
           (windowName[length] == '\0' || std::strncmp(windowName + length, " - ", 3) == 0);
}

// The viewable top-level window with this name, or none.
XWindowFound findOnce(const char* name) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    XWindowFound found;
    for (unsigned int i = 0; i < count && found.id == 0; ++i) {
        char* windowName = nullptr;
        if (XFetchName(display, children[i], &windowName) == 0 || windowName == nullptr) {
            continue;
        }
        XWindowAttributes attributes{};
        if (titled(windowName, name) && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            found = {children[i], attributes.width, attributes.height};
        }
        XFree(windowName);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace

bool xConnect(const std::string& displayName) {
    display = XOpenDisplay(displayName.c_str());
    (void)XSetErrorHandler(ignoreError);
    return display != nullptr;
}

void xDisconnect() {
    if (display != nullptr) {
        XCloseDisplay(display);
        display = nullptr;
    }
}

XWindowFound xFindWindow(const char* name) {
    // The same window in two looks 100 ms apart: a window that the program
    // is just replacing is not taken.
    XWindowFound candidate;
    for (int attempt = 0; attempt < 40; ++attempt) {
        const XWindowFound found = findOnce(name);
        if (found.id != 0 && found.id == candidate.id) {
            return found;
        }
        candidate = found;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

std::string xWindowName(const XWindowFound& window) {
    char* windowName = nullptr;
    std::string name;
    if (XFetchName(display, window.id, &windowName) != 0 && windowName != nullptr) {
        name = windowName;
        XFree(windowName);
    }
    return name;
}

XWindowFound xLookAgain(const XWindowFound& window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window.id, &attributes) == 0) {
        return {};
    }
    return {window.id, attributes.width, attributes.height};
}

std::vector<uint32_t> xCapture(const XWindowFound& window) {
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display, window.id, 0, 0, static_cast<unsigned>(window.width),
                              static_cast<unsigned>(window.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return pixels;
    }
    pixels.reserve(static_cast<size_t>(window.width) * static_cast<size_t>(window.height));
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    return pixels;
}

uint32_t xReadPixel(const XWindowFound& window, int x, int y) {
    XImage* image = XGetImage(display, window.id, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0xFFFFFFFF;  // no such colour: the window is gone
    }
    const auto pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

void xCloseWindow(const XWindowFound& window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window.id, False, NoEventMask, &event);
    XFlush(display);
}
