// Where the emulated screen goes in the window: the native frame (the
// 320x200 picture inside its border band, platform/native_frame.h) placed by
// the picture plan (platform/picture_plan.h) for the window's look.
#pragma once

#include "platform/native_frame.h"
#include "platform/picture_plan.h"

// The smallest window: the native frame once, pixels 1.2 times as tall.
inline constexpr int minimumWindowWidth = nativeWidth;
inline constexpr int minimumWindowHeight = (nativeHeight * 6 + 2) / 5;  // 250

struct ScreenLayout {
    PixelRect frame;    // the picture and its border band
    PixelRect picture;  // the 320x200 picture
};

// For a window (or full screen) of the given size in pixels.
ScreenLayout layoutScreen(int width, int height, Look look = defaultLook);

// The window's first size: the native frame at a whole multiple across
// (and 1.2 times that down, rounded) that takes at most nine tenths of the
// usable desktop area, and at least once.
void initialWindowSize(int desktopWidth, int desktopHeight, int& width, int& height);
