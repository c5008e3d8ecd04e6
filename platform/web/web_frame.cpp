#include "platform/web/web_frame.h"

#include <algorithm>

#include "platform/video.h"

void composeWebFrame(WebFrame& frame, const VgaView& view, bool graphics) {
    std::fill(frame.indices.begin(), frame.indices.end(), view.border);
    if (graphics && view.displayEnabled) {
        for (int y = 0; y < screenHeight; ++y) {
            std::copy_n(displayMemory.begin() + y * screenWidth, screenWidth,
                        frame.indices.begin() + (y + webBorderRows) * webFrameColumns + webBorderColumns);
        }
    }
    std::array<std::array<uint8_t, 4>, 256> colours;
    for (size_t i = 0; i < colours.size(); ++i) {
        const DacColour& colour = view.dac[i];
        colours[i] = {dacTo8Bit(colour.red), dacTo8Bit(colour.green), dacTo8Bit(colour.blue), 255};
    }
    for (size_t i = 0; i < frame.indices.size(); ++i) {
        std::copy_n(colours[frame.indices[i]].begin(), 4, frame.rgba.begin() + static_cast<std::ptrdiff_t>(i * 4));
    }
}
