/*
 * Paints the whole native frame in the border colour, then, only in graphics mode with the display
 * enabled, copies each screen row inside the band.
 */
#include "platform/native_frame.h"

#include <algorithm>

void composeNativeFrame(const VgaView& view, DisplayMode mode, const Screen& screen, NativeFrame frame) {
    std::fill(frame.begin(), frame.end(), view.border);
    if (mode != DisplayMode::graphics || !view.displayEnabled) {
        return;
    }
    for (int y = 0; y < screenHeight; ++y) {
        std::copy_n(screen.begin() + y * screenWidth, screenWidth,
                    frame.begin() + (y + borderBandRows) * nativeWidth + borderBandColumns);
    }
}
