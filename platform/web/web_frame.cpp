/*
 * Builds the frame of palette indices for the view and mode, turns each index into RGBA through
 * the view's 256 DAC entries, and passes the bytes to the page's canvas.
 */
#include "platform/web/web_frame.h"

#include <algorithm>

#include "platform/web/web.h"

void showWebFrame(WebFrame& frame, const VgaView& view, DisplayMode mode, const Screen& screen) {
    composeNativeFrame(view, mode, screen, frame.indices);
    // Converting the palette once lets each pixel be a four-byte copy.
    std::array<std::array<uint8_t, 4>, 256> colours;
    for (size_t i = 0; i < colours.size(); ++i) {
        const DacColour& colour = view.dac[i];
        colours[i] = {dacTo8Bit(colour.red), dacTo8Bit(colour.green), dacTo8Bit(colour.blue), 255};
    }
    for (size_t i = 0; i < frame.indices.size(); ++i) {
        std::copy_n(colours[frame.indices[i]].begin(), 4, frame.rgba.begin() + static_cast<std::ptrdiff_t>(i * 4));
    }
    webShowFrame(frame.rgba.data(), nativeWidth, nativeHeight, mode == DisplayMode::graphics ? 1 : 0);
}
