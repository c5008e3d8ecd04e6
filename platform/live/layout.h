// Where the emulated screen goes in the window: the native frame (the
// 320x200 picture inside its border band, platform/native_frame.h) with
// pixels 1.2 times as tall as wide, so that the picture is 4:3 as on a PC
// monitor; as large as fits, centred.
#pragma once

#include "platform/native_frame.h"

// The native frame's shape on the screen: 5 across for 6 down per pixel.
inline constexpr int frameShapeWidth = nativeWidth * 5;    // 1640
inline constexpr int frameShapeHeight = nativeHeight * 6;  // 1248

// The smallest window: the native frame once, pixels 1.2 times as tall.
inline constexpr int minimumWindowWidth = nativeWidth;
inline constexpr int minimumWindowHeight = (nativeHeight * 6 + 2) / 5;  // 250

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct ScreenLayout {
    PixelRect frame;    // the picture and its border band
    PixelRect picture;  // the 320x200 picture
};

// For a window (or full screen) of the given size in pixels.
ScreenLayout layoutScreen(int width, int height);

// The window's first size: the native frame at a whole multiple across
// (and 1.2 times that down, rounded) that takes at most nine tenths of the
// usable desktop area, and at least once.
void initialWindowSize(int desktopWidth, int desktopHeight, int& width, int& height);
