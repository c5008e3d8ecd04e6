// Part one's drawing: the textured Bresenham line, the wave of 250 lines and
// the backdrop window, checked against expectations worked out by hand or in
// closed form rather than by stepping the decision value.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "display/sine_tables.h"
#include "effects/partone/part_one.h"

namespace {

constexpr uint8_t untouched = 0xEE;

std::unique_ptr<FrameBuffer> blankFrame() {
    auto frame = std::make_unique<FrameBuffer>();
    frame->fill(untouched);
    return frame;
}

uint8_t pixel(const FrameBuffer& frame, int x, int y) {
    return frame[320 * y + x];
}

// Texel k is k: every pixel tells which step wrote it last.
std::vector<uint8_t> numberedTexels(int count) {
    std::vector<uint8_t> texels(count);
    for (int k = 0; k < count; ++k) {
        texels[k] = static_cast<uint8_t>(k);
    }
    return texels;
}

TEST(TexturedLine, PixelPairsOfTheRisingPartOneLine) {
    auto frame = blankFrame();
    const std::vector<uint8_t> texels = numberedTexels(112);
    drawTexturedLine(*frame, 0, 150, 50, 40, texels);
    // Step 1 at (0,150)+(0,149), step 2 at (0,149)+(0,148), step 3 at
    // (1,148)+(1,147), step 4 at (1,147)+(1,146), step 5 at (2,146)+(2,145),
    // ..., step 111 at (50,40)+(50,39). Where the next step moves along x the
    // upper pixel keeps its texel and closes the diagonal gap.
    const struct {
        int x, y, value;
    } expected[] = {
        {0, 151, untouched}, {0, 150, 1},   {0, 149, 2},   {0, 148, 2},         {0, 147, untouched},
        {1, 149, untouched}, {1, 148, 3},   {1, 147, 4},   {1, 146, 4},         {2, 146, 5},
        {50, 41, 110},       {50, 40, 111}, {50, 39, 111}, {50, 38, untouched}, {51, 40, untouched},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(pixel(*frame, e.x, e.y), e.value) << "(" << e.x << ", " << e.y << ")";
    }
    // 111 steps one row apart, two rows high, plus the 50 upper pixels left
    // behind where x moves on.
    EXPECT_EQ(std::count_if(frame->begin(), frame->end(), [](uint8_t p) { return p != untouched; }), 162);
}

// The pixels of a Bresenham line in closed form: at step n the minor
// coordinate has moved by n * minor / major rounded half up.
std::unique_ptr<FrameBuffer> closedFormLine(int x0, int y0, int x1, int y1, int count,
                                            const std::vector<uint8_t>& texels) {
    auto frame = blankFrame();
    EXPECT_LT(static_cast<size_t>(count), texels.size());
    const int adx = std::abs(x1 - x0);
    const int ady = std::abs(y1 - y0);
    const int sx = x1 < x0 ? -1 : 1;
    const int sy = y1 < y0 ? -1 : 1;
    for (int n = 0; n < count; ++n) {
        int x = 0;
        int y = 0;
        if (adx < ady) {
            y = y0 + sy * n;
            x = x0 + sx * ((2 * n * adx + ady) / (2 * ady));
        } else {
            x = x0 + sx * n;
            y = adx == 0 ? y0 : y0 + sy * ((2 * n * ady + adx) / (2 * adx));
        }
        for (int row : {y, y - 1}) {
            if (x >= 0 && x < 320 && row >= 0 && row < 200) {
                (*frame)[320 * row + x] = texels[n + 1];
            }
        }
    }
    return frame;
}

TEST(TexturedLine, EveryDirectionMatchesTheClosedForm) {
    const struct {
        int x0, y0, x1, y1;
    } lines[] = {
        {0, 150, 50, 40},     // part one's shape: y-major, rising to the right
        {50, 40, 0, 150},     // the same backwards
        {200, 30, 190, 130},  // y-major, falling to the left
        {10, 10, 60, 20},     // x-major
        {60, 20, 10, 10},     // x-major backwards
        {300, 190, 17, 101},  // long and shallow
        {20, 20, 40, 40},     // diagonal: a tie counts as x-major
        {40, 40, 20, 60},
        {5, 100, 5, 50},      // vertical
        {100, 100, 150, 100}, // horizontal
        {7, 7, 7, 7},         // one point
    };
    const std::vector<uint8_t> texels = numberedTexels(400);
    for (const auto& l : lines) {
        SCOPED_TRACE(testing::Message() << "(" << l.x0 << "," << l.y0 << ")-(" << l.x1 << "," << l.y1 << ")");
        auto frame = blankFrame();
        drawTexturedLine(*frame, static_cast<int16_t>(l.x0), static_cast<int16_t>(l.y0),
                         static_cast<int16_t>(l.x1), static_cast<int16_t>(l.y1), texels);
        const int count = std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0)) + 1;
        EXPECT_TRUE(*frame == *closedFormLine(l.x0, l.y0, l.x1, l.y1, count, texels));
    }
}

TEST(TexturedLine, StaysInsideTheFrameAndInsideItsTexels) {
    const std::vector<uint8_t> texels = numberedTexels(256);
    const struct {
        int x0, y0, x1, y1;
    } offFrame[] = {
        {-10, 5, 30, -20}, {310, 190, 330, 215}, {-32768, -32768, 32767, 32767}, {160, 0, 170, 10},
        {0, 199, 319, 199},  // the bottom row: its upper pixels land on row 198
    };
    for (const auto& l : offFrame) {
        SCOPED_TRACE(testing::Message() << "(" << l.x0 << "," << l.y0 << ")-(" << l.x1 << "," << l.y1 << ")");
        // Texels run out after 255 steps, so the huge line stops there.
        const int count = std::min(std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0)) + 1, 255);
        auto frame = blankFrame();
        drawTexturedLine(*frame, static_cast<int16_t>(l.x0), static_cast<int16_t>(l.y0),
                         static_cast<int16_t>(l.x1), static_cast<int16_t>(l.y1), texels);
        EXPECT_TRUE(*frame == *closedFormLine(l.x0, l.y0, l.x1, l.y1, count, texels));
    }
    // Five texels: bytes 1..4 are drawn, the line ends after step 4.
    auto frame = blankFrame();
    drawTexturedLine(*frame, 0, 150, 50, 40, std::span(texels).first(5));
    EXPECT_TRUE(*frame == *closedFormLine(0, 150, 50, 40, 4, texels));
    auto untouchedFrame = blankFrame();
    drawTexturedLine(*untouchedFrame, 0, 150, 50, 40, {});
    drawTexturedLine(*untouchedFrame, 0, 150, 50, 40, std::span(texels).first(1));
    EXPECT_TRUE(*untouchedFrame == *blankFrame());
}

TEST(WindowStartRow, OneRowPerFourFramesUpToTheLastWholeWindow) {
    const struct {
        uint32_t startFrame, frameCount, row;
    } cases[] = {
        {500, 500, 0},   {500, 501, 0},       {500, 503, 0},        {500, 504, 1},
        {500, 507, 1},   {500, 508, 2},       {0, 10448, 2612},     {0, 10451, 2612},
        {0, 10452, 2612},  // 2613 would reach past the backdrop
        {0, 0xFFFFFFFF, 2612},
        {0xFFFFFFFE, 2, 1},  // the counter wraps between the start and now
        {7, 6, 2612},        // a whole wrap later
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windowStartRow(c.frameCount, c.startFrame), c.row)
            << c.startFrame << " -> " << c.frameCount;
    }
}

struct PartOneBuffers {
    std::vector<uint8_t> backdrop = std::vector<uint8_t>(backdropBytes);
    std::vector<uint8_t> sprite = std::vector<uint8_t>(spriteBytes);
    BackdropBuffer backdropView() const { return BackdropBuffer(backdrop.data(), backdropBytes); }
    SpriteBuffer spriteView() const { return SpriteBuffer(sprite.data(), spriteBytes); }
};

// The frame draws its lines through a precomputed shape; what it leaves must
// be what drawTexturedLine leaves, line after line, for every phase.
TEST(PartOneFrame, EqualsTheBackdropWindowWithDrawTexturedLines) {
    buildWaveTable();
    PartOneBuffers buffers;
    uint32_t noise = 12345;
    for (uint8_t& b : buffers.backdrop) {
        b = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
    }
    for (uint8_t& b : buffers.sprite) {
        b = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
    }
    auto frame = blankFrame();
    auto expected = blankFrame();
    for (uint32_t t = 0; t < 256; ++t) {
        const uint32_t row = t * 10;
        composePartOneFrame(*frame, buffers.backdropView(), buffers.spriteView(), t, row);
        std::copy_n(buffers.backdrop.begin() + 320 * row, 64000, expected->begin());
        for (int i = 0; i < 250; ++i) {
            const int d = waveTable[(2 * i + t) % 256] >> 3;
            drawTexturedLine(*expected, static_cast<int16_t>(i), static_cast<int16_t>(d + 150),
                             static_cast<int16_t>(i + 50), static_cast<int16_t>(d + 40),
                             std::span(buffers.sprite).subspan(100 * i));
        }
        ASSERT_TRUE(*frame == *expected) << "t = " << t;
    }
}

TEST(PartOneFrame, LinesAtPhaseZero) {
    buildWaveTable();
    PartOneBuffers buffers;
    std::fill(buffers.backdrop.begin(), buffers.backdrop.end(), 255);
    // Sprite row r is coloured r: the bottom of line i shows colour i, its
    // top (the first bytes of row i + 1) colour i + 1.
    for (size_t b = 0; b < spriteBytes; ++b) {
        buffers.sprite[b] = static_cast<uint8_t>(b / 100);
    }
    auto frame = blankFrame();
    composePartOneFrame(*frame, buffers.backdropView(), buffers.spriteView(), 0, 0);
    const struct {
        int line, d;
    } cases[] = {{0, 0}, {32, 20}, {96, -20}, {127, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const int bottom = c.d + 150;
        const int top = c.d + 40;
        // No later line reaches column i, so the bottom end shows as drawn:
        // the pair of step 1 and the upper pixel of step 2.
        EXPECT_EQ(pixel(*frame, c.line, bottom), c.line);
        EXPECT_EQ(pixel(*frame, c.line, bottom - 2), c.line);
        EXPECT_NE(pixel(*frame, c.line, bottom + 1), c.line);
        // The top end, where the next line does not cover it (it does for
        // line 32, whose neighbour sits one row higher).
        if (c.line != 32) {
            EXPECT_EQ(pixel(*frame, c.line + 50, top), c.line + 1);
            EXPECT_EQ(pixel(*frame, c.line + 50, top - 1), c.line + 1);
            EXPECT_EQ(pixel(*frame, c.line + 50, top - 2), 255);
        }
    }
}

TEST(PartOneFrame, LinesStayInColumns0To299AndRows19To170) {
    buildWaveTable();
    PartOneBuffers buffers;
    std::fill(buffers.backdrop.begin(), buffers.backdrop.end(), 255);
    std::fill(buffers.sprite.begin(), buffers.sprite.end(), 1);
    int left = 320;
    int right = -1;
    int highest = 200;
    int lowest = -1;
    auto frame = blankFrame();
    for (uint32_t t = 0; t < 256; ++t) {
        composePartOneFrame(*frame, buffers.backdropView(), buffers.spriteView(), t, 0);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (pixel(*frame, x, y) != 255) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    highest = std::min(highest, y);
                    lowest = std::max(lowest, y);
                }
            }
        }
    }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 299);
    EXPECT_EQ(highest, 19);
    EXPECT_EQ(lowest, 170);
}

TEST(PartOneFrame, WindowNeverLeavesTheBackdrop) {
    buildWaveTable();
    PartOneBuffers buffers;
    for (size_t b = 0; b < backdropBytes; ++b) {
        buffers.backdrop[b] = static_cast<uint8_t>(b / 320 * 3 + b % 320);
    }
    for (uint32_t row : {0u, 1u, 2612u, 2613u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(row);
        auto frame = blankFrame();
        composePartOneFrame(*frame, buffers.backdropView(), buffers.spriteView(), 0, row);
        const size_t shown = std::min(row, lastWindowRow);
        for (int y : {0, 18, 171, 199}) {  // rows the lines never reach
            EXPECT_TRUE(std::equal(frame->begin() + 320 * y, frame->begin() + 320 * (y + 1),
                                   buffers.backdrop.begin() + 320 * (shown + y)));
        }
    }
}

}  // namespace
