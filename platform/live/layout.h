// Where the emulated screen goes in the window: the 320x200 picture with a
// border band around it in the border colour, at the 4:3 shape of a PC
// monitor (each pixel 1.2 times as tall as wide), as large as fits, centred.
#pragma once

// The border band: 16 pixels left and right, 10 rows above and below, so
// that the picture with its border (352x220 pixels) is 4:3 as well.
inline constexpr int borderColumns = 16;
inline constexpr int borderRows = 10;
inline constexpr int frameColumns = 320 + 2 * borderColumns;
inline constexpr int frameRows = 200 + 2 * borderRows;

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

// The window's first size: the largest whole multiple of the frame at 4:3
// (352x264 square pixels) that takes at most nine tenths of the usable
// desktop area, and at least one.
void initialWindowSize(int desktopWidth, int desktopHeight, int& width, int& height);
