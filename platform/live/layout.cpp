#include "platform/live/layout.h"

#include <algorithm>
#include <cstdint>

namespace {

// The frame at 4:3 in square pixels.
constexpr int frameWidthUnits = 4;
constexpr int frameHeightUnits = 3;
constexpr int squareFrameWidth = frameColumns;                                   // 352
constexpr int squareFrameHeight = frameColumns * frameHeightUnits / frameWidthUnits;  // 264

// Rounded position of part/whole of a length.
int scaled(int length, int part, int whole) {
    return static_cast<int>((static_cast<int64_t>(length) * part * 2 + whole) / (2 * whole));
}

}  // namespace

ScreenLayout layoutScreen(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    ScreenLayout layout;
    PixelRect& frame = layout.frame;
    if (static_cast<int64_t>(width) * frameHeightUnits <= static_cast<int64_t>(height) * frameWidthUnits) {
        frame.width = width;
        frame.height = scaled(width, frameHeightUnits, frameWidthUnits);
    } else {
        frame.height = height;
        frame.width = scaled(height, frameWidthUnits, frameHeightUnits);
    }
    frame.x = (width - frame.width) / 2;
    frame.y = (height - frame.height) / 2;
    // The picture's edges at their exact places in the frame, rounded, so that
    // the band is the same on opposite sides.
    const int left = scaled(frame.width, borderColumns, frameColumns);
    const int right = scaled(frame.width, frameColumns - borderColumns, frameColumns);
    const int top = scaled(frame.height, borderRows, frameRows);
    const int bottom = scaled(frame.height, frameRows - borderRows, frameRows);
    layout.picture = {frame.x + left, frame.y + top, right - left, bottom - top};
    return layout;
}

void initialWindowSize(int desktopWidth, int desktopHeight, int& width, int& height) {
    const int byWidth = desktopWidth * 9 / 10 / squareFrameWidth;
    const int byHeight = desktopHeight * 9 / 10 / squareFrameHeight;
    const int multiple = std::max(1, std::min(byWidth, byHeight));
    width = squareFrameWidth * multiple;
    height = squareFrameHeight * multiple;
}
