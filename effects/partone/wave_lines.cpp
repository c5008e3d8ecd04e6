#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/sine_tables.h"
#include "effects/partone/part_one.h"

namespace {

constexpr int frameWidth = 320;
constexpr int frameHeight = 200;

// Walks the line's steps. The step along the major axis is taken every time,
// the minor one when the decision value is not negative. Without clipping the
// caller has made sure every pixel lies inside the frame.
template <bool clip>
void traceLine(FrameBuffer& frame, int x, int y, int count, int majorX, int majorY, int minorX, int minorY,
               int decision, int lowIncrement, int highIncrement, const uint8_t* texels) {
    for (int k = 1; k <= count; ++k) {
        const uint8_t texel = texels[k];
        if constexpr (clip) {
            if (x >= 0 && x < frameWidth && y >= 0 && y < frameHeight) {
                frame[frameWidth * y + x] = texel;
            }
            if (x >= 0 && x < frameWidth && y >= 1 && y <= frameHeight) {
                frame[frameWidth * (y - 1) + x] = texel;
            }
        } else {
            const int at = frameWidth * y + x;
            frame[at] = texel;
            frame[at - frameWidth] = texel;
        }
        x += majorX;
        y += majorY;
        if (decision < 0) {
            decision += lowIncrement;
        } else {
            decision += highIncrement;
            x += minorX;
            y += minorY;
        }
    }
}

}  // namespace

void drawTexturedLine(FrameBuffer& frame, int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                      std::span<const uint8_t> texels) {
    const int adx = std::abs(x1 - x0);
    const int ady = std::abs(y1 - y0);
    const int stepX = x0 > x1 ? -1 : 1;
    const int stepY = y0 > y1 ? -1 : 1;
    const bool yMajor = adx < ady;
    const int major = yMajor ? ady : adx;
    const int minor = yMajor ? adx : ady;
    if (texels.empty()) {
        return;
    }
    const int count = std::min(major + 1, static_cast<int>(std::min<std::size_t>(texels.size() - 1, 65536)));
    const int majorX = yMajor ? 0 : stepX;
    const int majorY = yMajor ? stepY : 0;
    const int minorX = yMajor ? stepX : 0;
    const int minorY = yMajor ? 0 : stepY;
    const int decision = 2 * minor - major;
    const int lowIncrement = 2 * minor;
    const int highIncrement = 2 * (minor - major);
    // Every pixel lies in the box of the two end points, widened by the row
    // above the upper one.
    const bool inside = std::min<int>(x0, x1) >= 0 && std::max<int>(x0, x1) < frameWidth &&
                        std::min<int>(y0, y1) >= 1 && std::max<int>(y0, y1) < frameHeight;
    if (inside) {
        traceLine<false>(frame, x0, y0, count, majorX, majorY, minorX, minorY, decision, lowIncrement,
                         highIncrement, texels.data());
    } else {
        traceLine<true>(frame, x0, y0, count, majorX, majorY, minorX, minorY, decision, lowIncrement,
                        highIncrement, texels.data());
    }
}

uint32_t windowStartRow(uint32_t frameCount, uint32_t startFrame) {
    return std::min((frameCount - startFrame) >> 2, lastWindowRow);
}

void composePartOneFrame(FrameBuffer& frame, BackdropBuffer backdrop, SpriteBuffer sprite, uint32_t t,
                         uint32_t windowRow) {
    const std::size_t first = std::size_t{std::min(windowRow, lastWindowRow)} * backdropRowBytes;
    std::memcpy(frame.data(), backdrop.data() + first, frame.size());
    for (int i = 0; i < waveLineCount; ++i) {
        // Floor division by 8: an entry of -7 gives -1.
        const int d = waveTable[(2 * i + t) & 255] >> 3;
        drawTexturedLine(frame, static_cast<int16_t>(i), static_cast<int16_t>(d + 150),
                         static_cast<int16_t>(i + 50), static_cast<int16_t>(d + 40),
                         sprite.subspan(static_cast<std::size_t>(i) * spriteRowBytes));
    }
}
