#include "platform/live/layout.h"

#include <algorithm>
#include <cstdint>

namespace {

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
    if (static_cast<int64_t>(width) * frameShapeHeight <= static_cast<int64_t>(height) * frameShapeWidth) {
        frame.width = width;
        frame.height = scaled(width, frameShapeHeight, frameShapeWidth);
    } else {
        frame.height = height;
        frame.width = scaled(height, frameShapeWidth, frameShapeHeight);
    }
    frame.x = (width - frame.width) / 2;
    frame.y = (height - frame.height) / 2;
    // The picture's edges at their exact places in the frame, rounded, so that
    // the band is the same on opposite sides.
    const int left = scaled(frame.width, borderBandColumns, nativeWidth);
    const int right = scaled(frame.width, nativeWidth - borderBandColumns, nativeWidth);
    const int top = scaled(frame.height, borderBandRows, nativeHeight);
    const int bottom = scaled(frame.height, nativeHeight - borderBandRows, nativeHeight);
    layout.picture = {frame.x + left, frame.y + top, right - left, bottom - top};
    return layout;
}

void initialWindowSize(int desktopWidth, int desktopHeight, int& width, int& height) {
    const int byWidth = desktopWidth * 9 / 10 / nativeWidth;
    const int byHeight = desktopHeight * 9 / 10 * 5 / (nativeHeight * 6);
    const int multiple = std::max(1, std::min(byWidth, byHeight));
    width = nativeWidth * multiple;
    height = scaled(nativeHeight * multiple, 6, 5);
}
