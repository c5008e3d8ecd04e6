/*
 * Places the emulated screen in a window of a given size, and chooses the first window size as a
 * whole multiple of the native frame.
 */
#include "platform/live/layout.h"

#include <algorithm>

ScreenLayout layoutScreen(int width, int height, Look look) {
    const PixelRect frame = planPicture(look, width, height).destination;
    return {frame, pictureInFrame(frame)};
}

void initialWindowSize(int desktopWidth, int desktopHeight, int& width, int& height) {
    const int byWidth = desktopWidth * 9 / 10 / nativeWidth;
    // Multiplying by 5/6 divides by 1.2, which leaves room for pixels 1.2 times as tall.
    const int byHeight = desktopHeight * 9 / 10 * 5 / (nativeHeight * 6);
    const int multiple = std::max(1, std::min(byWidth, byHeight));
    width = nativeWidth * multiple;
    height = (nativeHeight * multiple * 12 + 5) / 10;
}
