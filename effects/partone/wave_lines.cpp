#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "display/sine_tables.h"
#include "effects/partone/part_one.h"

namespace {

constexpr int frameWidth = 320;
constexpr int frameHeight = 200;

constexpr int distance(int a, int b) {
    return a < b ? b - a : a - b;
}

// The steps of a Bresenham line: plot(k, x, y) for k = 1 to count. The step
// along the major axis is taken every time, the one along the minor axis
// when the decision value is not negative; a tie of the two distances counts
// as x-major.
template <typename Plot>
constexpr void bresenhamSteps(int x0, int y0, int x1, int y1, int count, Plot plot) {
    const int adx = distance(x0, x1);
    const int ady = distance(y0, y1);
    const int stepX = x0 > x1 ? -1 : 1;
    const int stepY = y0 > y1 ? -1 : 1;
    const bool yMajor = adx < ady;
    const int major = yMajor ? ady : adx;
    const int minor = yMajor ? adx : ady;
    const int majorX = yMajor ? 0 : stepX;
    const int majorY = yMajor ? stepY : 0;
    const int minorX = yMajor ? stepX : 0;
    const int minorY = yMajor ? 0 : stepY;
    const int lowIncrement = 2 * minor;
    const int highIncrement = 2 * (minor - major);
    int decision = 2 * minor - major;
    int x = x0;
    int y = y0;
    for (int k = 1; k <= count; ++k) {
        plot(k, x, y);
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

// Every line of the wave has one shape: from its bottom end 50 columns right
// and 110 rows up, 111 steps. What the shape leaves in the frame is worked
// out once: the pixel that each step's upper pixel shares with the next step
// keeps only the later texel, so 162 pixels stay of the 222 writes, each
// with the texel that wrote it last. Their order does not matter, as they
// are distinct.
constexpr int waveLineSteps = 111;
constexpr int waveLineRise = 110;
constexpr int waveLineRun = 50;
constexpr int waveLinePixels = 162;

struct LineShape {
    std::array<int32_t, waveLinePixels> offset{};  // from the bottom end, in bytes
    std::array<uint8_t, waveLinePixels> texel{};   // k
};

constexpr LineShape buildWaveLineShape() {
    // Texel k of every pixel, by column and by height above the bottom end
    // (the upper pixel of the top step sits at height 111).
    std::array<std::array<uint8_t, waveLineRise + 2>, waveLineRun + 1> last{};
    bresenhamSteps(0, 0, waveLineRun, -waveLineRise, waveLineSteps, [&](int k, int x, int y) {
        last[x][-y] = static_cast<uint8_t>(k);
        last[x][1 - y] = static_cast<uint8_t>(k);
    });
    LineShape shape;
    int n = 0;
    for (std::size_t x = 0; x < last.size(); ++x) {
        for (std::size_t height = 0; height < last[x].size(); ++height) {
            if (last[x][height] != 0) {
                shape.offset[n] = static_cast<int32_t>(x) - frameWidth * static_cast<int32_t>(height);
                shape.texel[n] = last[x][height];
                ++n;
            }
        }
    }
    return n == waveLinePixels ? shape : throw "the wave line shape has another pixel count";
}

constexpr LineShape waveLineShape = buildWaveLineShape();

// One line of the wave, unrolled, with the offsets as constants.
template <std::size_t... n>
void drawWaveLine(uint8_t* bottom, const uint8_t* texels, std::index_sequence<n...> /*pixels*/) {
    ((bottom[waveLineShape.offset[n]] = texels[waveLineShape.texel[n]]), ...);
}

}  // namespace

void drawTexturedLine(FrameBuffer& frame, int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                      std::span<const uint8_t> texels) {
    if (texels.empty()) {
        return;
    }
    const int major = std::max(distance(x0, x1), distance(y0, y1));
    const int count = static_cast<int>(std::min<std::size_t>(std::size_t(major) + 1, texels.size() - 1));
    // Every pixel lies in the box of the two end points, widened by the row
    // above the upper one; when that box is inside the frame nothing needs
    // a test.
    const bool inside = std::min<int>(x0, x1) >= 0 && std::max<int>(x0, x1) < frameWidth &&
                        std::min<int>(y0, y1) >= 1 && std::max<int>(y0, y1) < frameHeight;
    if (inside) {
        bresenhamSteps(x0, y0, x1, y1, count, [&](int k, int x, int y) {
            const int at = frameWidth * y + x;
            frame[at] = texels[k];
            frame[at - frameWidth] = texels[k];
        });
    } else {
        bresenhamSteps(x0, y0, x1, y1, count, [&](int k, int x, int y) {
            if (x < 0 || x >= frameWidth) {
                return;
            }
            if (y >= 0 && y < frameHeight) {
                frame[frameWidth * y + x] = texels[k];
            }
            if (y >= 1 && y <= frameHeight) {
                frame[frameWidth * (y - 1) + x] = texels[k];
            }
        });
    }
}

uint32_t windowStartRow(uint32_t frameCount, uint32_t startFrame) {
    return std::min((frameCount - startFrame) >> 2, lastWindowRow);
}

void composePartOneFrame(FrameBuffer& frame, BackdropBuffer backdrop, SpriteBuffer sprite, uint32_t t,
                         uint32_t windowRow) {
    const std::size_t first = std::size_t{std::min(windowRow, lastWindowRow)} * backdropRowBytes;
    std::memcpy(frame.data(), backdrop.data() + first, frame.size());
    // Line i runs from (i, d + 150) to (i + 50, d + 40) with texels from
    // sprite byte 100 i + 1 on. Drawn through the precomputed shape, which
    // leaves exactly what drawTexturedLine leaves.
    for (int i = 0; i < waveLineCount; ++i) {
        // Floor division by 8: an entry of -7 gives -1. The table holds
        // -160..160, so d is -20..20; the clamp only makes that bound plain.
        const int d = std::clamp(waveTable[(2 * i + t) & 255] >> 3, -20, 20);
        uint8_t* bottom = frame.data() + frameWidth * (d + 150) + i;
        const uint8_t* texels = sprite.data() + static_cast<std::size_t>(i) * spriteRowBytes;
        drawWaveLine(bottom, texels, std::make_index_sequence<waveLinePixels>());
    }
}
