#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "display/screen.h"
#include "display/sine_tables.h"
#include "effects/partone/part_one.h"

namespace {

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
//
// The next line is drawn over this one, one column to the right and, as
// neighbouring lines are two wave table entries apart, with its bottom end
// at most one row higher or lower. The pixels it is sure to cover need not
// be written: 50 of them when its bottom end is level with this one's, 100
// when it is one row higher, none when it is one row lower. So a line has
// three shapes: 112, 62 or all 162 pixels.
constexpr int waveLineSteps = 111;
constexpr int waveLineRise = 110;
constexpr int waveLineRun = 50;
constexpr int wholeLine = 2;  // no next line to cover anything

// Texel k of every pixel by column and by height above the bottom end (the
// upper pixel of the top step sits at height 111); 0 where the line leaves
// nothing.
using LineTexels = std::array<std::array<uint8_t, waveLineRise + 2>, waveLineRun + 1>;

constexpr LineTexels waveLineTexels() {
    LineTexels last{};
    bresenhamSteps(0, 0, waveLineRun, -waveLineRise, waveLineSteps, [&](int k, int x, int y) {
        last[x][-y] = static_cast<uint8_t>(k);
        last[x][1 - y] = static_cast<uint8_t>(k);
    });
    return last;
}

// Calls keep(x, height, texel) for each pixel that the line leaves and that
// a next line, bottom end `shift` rows lower, does not cover.
template <typename Keep>
constexpr void visitLinePixels(int shift, Keep keep) {
    constexpr LineTexels last = waveLineTexels();
    constexpr int columns = waveLineRun + 1;
    constexpr int heights = waveLineRise + 2;
    for (int x = 0; x < columns; ++x) {
        for (int height = 0; height < heights; ++height) {
            // The next line's pixel at (x, height) is its own (x - 1, height + shift).
            const int nextX = x - 1;
            const int nextHeight = height + shift;
            const bool covered = shift != wholeLine && nextX >= 0 && nextHeight >= 0 && nextHeight < heights &&
                                 last[nextX][nextHeight] != 0;
            if (last[x][height] != 0 && !covered) {
                keep(x, height, last[x][height]);
            }
        }
    }
}

constexpr int linePixelCount(int shift) {
    int count = 0;
    visitLinePixels(shift, [&](int, int, int) { ++count; });
    return count;
}
static_assert(linePixelCount(wholeLine) == 162 && linePixelCount(0) == 112 && linePixelCount(-1) == 62);

template <int pixels>
struct LineShape {
    std::array<int32_t, pixels> offset{};  // from the bottom end, in bytes
    std::array<uint8_t, pixels> texel{};   // k
};

template <int shift>
constexpr auto buildLineShape() {
    LineShape<linePixelCount(shift)> shape;
    int n = 0;
    visitLinePixels(shift, [&](int x, int height, int texel) {
        shape.offset[n] = x - frameWidth * height;
        shape.texel[n] = static_cast<uint8_t>(texel);
        ++n;
    });
    return shape;
}

template <int shift>
constexpr auto lineShape = buildLineShape<shift>();

// One line of the wave, unrolled, with the offsets as constants.
template <int shift, std::size_t... n>
void drawLineShape(uint8_t* bottom, const uint8_t* texels, std::index_sequence<n...> /*pixels*/) {
    ((bottom[lineShape<shift>.offset[n]] = texels[lineShape<shift>.texel[n]]), ...);
}

template <int shift>
void drawWaveLine(uint8_t* bottom, const uint8_t* texels) {
    drawLineShape<shift>(bottom, texels, std::make_index_sequence<lineShape<shift>.offset.size()>());
}

// Floor division by 8: an entry of -7 gives -1. The table holds -160..160,
// so d is -20..20; the clamp only makes that bound plain.
int waveOffset(int line, uint32_t t) {
    return std::clamp(waveTable[(2 * line + t) & 255] >> 3, -20, 20);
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
    // sprite byte 100 i + 1 on. Drawn through the precomputed shapes, which
    // leave exactly what drawTexturedLine leaves.
    int d = waveOffset(0, t);
    for (int i = 0; i < waveLineCount; ++i) {
        uint8_t* bottom = frame.data() + frameWidth * (d + 150) + i;
        const uint8_t* texels = sprite.data() + static_cast<std::size_t>(i) * spriteRowBytes;
        const bool lastLine = i + 1 == waveLineCount;
        const int next = lastLine ? d : waveOffset(i + 1, t);
        // The next line's bottom end is next - d rows lower.
        switch (lastLine ? wholeLine : next - d) {
        case -1: drawWaveLine<-1>(bottom, texels); break;
        case 0: drawWaveLine<0>(bottom, texels); break;
        default: drawWaveLine<wholeLine>(bottom, texels); break;
        }
        d = next;
    }
}
