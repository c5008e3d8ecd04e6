// Part two's motion over its whole 1024-frame cycle: where the star goes on
// the screen, how many faces show, the depth keys, and the repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "display/sine_tables.h"
#include "effects/parttwo/part_two_frame.h"

namespace {

// Fixture shared by the three cycle tests; it has no per-test state.
class PartTwoCycle : public ::testing::Test {
protected:
    // Google Test runs this once, before the suite's first test, so each test finds both tables
    // already built.
    static void SetUpTestSuite() {
        buildSineTable();
        buildRealSineTable();
    }
};

// Each frame passes the same counter value for all three reads, one full 1024-count period. The
// extremes start outside every expected range, so the first frame sets them.
TEST_F(PartTwoCycle, MotionOffsetsSwingWithinTheirRanges) {
    int32_t dxLow = 99, dxHigh = -99, dyLow = 99, dyHigh = -99, dzLow = 999, dzHigh = -999;
    for (uint32_t frame = 0; frame < 1024; ++frame) {
        const PartTwoMotion m = partTwoMotion(frame, frame, frame);
        // The turn advances two steps per count and wraps at 1024: frame 600 gives 1200 & 1023 =
        // 176.
        EXPECT_EQ(m.turnAngle, static_cast<int32_t>((2 * frame) & 1023));
        EXPECT_EQ(m.rollAngle, static_cast<int32_t>(frame));
        dxLow = std::min(dxLow, m.dx), dxHigh = std::max(dxHigh, m.dx);
        dyLow = std::min(dyLow, m.dy), dyHigh = std::max(dyHigh, m.dy);
        dzLow = std::min(dzLow, m.dz), dzHigh = std::max(dzHigh, m.dz);
    }
    // The offsets are lopsided: dx and dy end one short of their negated lows, and dz runs from
    // -20 to 99.
    EXPECT_EQ(std::make_pair(dxLow, dxHigh), std::make_pair(-10, 9));
    EXPECT_EQ(std::make_pair(dyLow, dyHigh), std::make_pair(-30, 29));
    EXPECT_EQ(std::make_pair(dzLow, dzHigh), std::make_pair(-20, 99));
    // Each read of the counter drives its own angle only.
    const PartTwoMotion split = partTwoMotion(5, 6, 7);
    // The turn comes from the second read (2 * 6 = 12) and the roll from the third.
    EXPECT_EQ(split.turnAngle, 12);
    EXPECT_EQ(split.rollAngle, 7);
    // dx depends on the first read alone, and dz on the second alone.
    EXPECT_EQ(split.dx, partTwoMotion(5, 0, 0).dx);
    EXPECT_EQ(split.dz, partTwoMotion(0, 6, 0).dz);
}

TEST_F(PartTwoCycle, ScreenPositionsVisibleFacesAndKeysOverTheCycle) {
    auto work = std::make_unique<PartTwoWork>();
    // The bounds start outside the screen and the key range so that any frame updates them.
    int32_t columnLow = 999, columnHigh = -999, rowLow = 999, rowHigh = -999;
    int32_t visibleLow = 9999, visibleHigh = -1, keyLow = 99999, keyHigh = -99999;
    auto frame = std::make_unique<FrameBuffer>();
    const auto texture = std::make_unique<EnvTexture>();
    const std::vector<uint8_t> backdrop(65536, 0);
    for (uint32_t n = 0; n < 1024; ++n) {
        composePartTwoFrame(partTwoMotion(n, n, n), *work, backdrop, *texture, *frame);
        for (int i = 0; i < meshVertexCount; ++i) {
            columnLow = std::min(columnLow, work->screenX[i]), columnHigh = std::max(columnHigh, work->screenX[i]);
            rowLow = std::min(rowLow, work->screenY[i]), rowHigh = std::max(rowHigh, work->screenY[i]);
        }
        visibleLow = std::min(visibleLow, work->visibleCount);
        visibleHigh = std::max(visibleHigh, work->visibleCount);
        // 2048 is above every key this test accepts (at most 1355), so the first visible face
        // always passes the order check.
        int32_t previousKey = 2048;
        for (int k = 0; k < work->visibleCount; ++k) {
            const MeshFace& f = meshFaces[work->drawOrder[k]];
            // A face's key is the sum of its three vertex depths plus 1000. Keys must never rise
            // along the draw order.
            const int32_t key = work->depth[f.vertexA] + work->depth[f.vertexB] + work->depth[f.vertexC] + 1000;
            keyLow = std::min(keyLow, key), keyHigh = std::max(keyHigh, key);
            ASSERT_LE(key, previousKey) << "frame " << n << ": not farthest first";
            previousKey = key;
        }
    }
    // Every projected vertex falls within the 320x200 frame, with margins on each side.
    EXPECT_EQ(std::make_pair(columnLow, columnHigh), std::make_pair(85, 234));
    EXPECT_EQ(std::make_pair(rowLow, rowHigh), std::make_pair(15, 184));
    EXPECT_EQ(std::make_pair(visibleLow, visibleHigh), std::make_pair(71, 425));
    EXPECT_EQ(std::make_pair(keyLow, keyHigh), std::make_pair(874, 1355));
}

TEST_F(PartTwoCycle, FramesRepeatEvery1024Counts) {
    // Drawn back to back, so the edge tables carry over as in the show: a
    // frame depends on the counter alone.
    std::mt19937 random(5);
    auto texture = std::make_unique<EnvTexture>();
    // Noise in the texture and the backdrop lets a wrong texel or a lost backdrop pixel change the
    // frame.
    for (uint8_t& texel : *texture) {
        texel = static_cast<uint8_t>(random());
    }
    std::vector<uint8_t> backdrop(65536);
    for (uint8_t& pixel : backdrop) {
        pixel = static_cast<uint8_t>(random());
    }
    auto work = std::make_unique<PartTwoWork>();
    auto frame = std::make_unique<FrameBuffer>();
    std::vector<std::vector<uint8_t>> firstCycle;
    for (uint32_t n = 0; n < 1024; ++n) {
        composePartTwoFrame(partTwoMotion(n, n, n), *work, backdrop, *texture, *frame);
        firstCycle.emplace_back(frame->begin(), frame->end());
    }
    // The star covers the backdrop somewhere, and not everywhere.
    EXPECT_FALSE(std::equal(backdrop.begin(), backdrop.begin() + 64000, firstCycle[0].begin()));
    // The first 320 bytes are the top screen row. It shows only the backdrop, so the star never
    // reaches row 0.
    EXPECT_TRUE(std::equal(backdrop.begin(), backdrop.begin() + 320, firstCycle[0].begin()));
    // The work buffers and frame are not reset, so the second cycle starts from the state left by
    // frame 1023.
    for (uint32_t n = 1024; n < 2048; ++n) {
        composePartTwoFrame(partTwoMotion(n, n, n), *work, backdrop, *texture, *frame);
        ASSERT_TRUE(std::equal(frame->begin(), frame->end(), firstCycle[n - 1024].begin())) << "frame " << n;
    }
    // Across the counter's wrap as well.
    const uint32_t last = 0xFFFFFFFFu;
    // 0xFFFFFFFF is 1023 modulo 1024, and its doubled turn wraps to 1022 just as 2046 & 1023 does,
    // so this must match frame 1023.
    composePartTwoFrame(partTwoMotion(last, last, last), *work, backdrop, *texture, *frame);
    EXPECT_TRUE(std::equal(frame->begin(), frame->end(), firstCycle[1023].begin()));
}

}  // namespace
