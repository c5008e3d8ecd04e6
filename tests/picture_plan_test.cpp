// The picture plan: where the frame goes on screens of many sizes and how
// each look scales it there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/picture_plan.h"

namespace {

// The 80x25 text screen in 8x8 cells: 656x208 with its band, pixels 5
// across for 12 down (the same 4:3 shape as the graphics frame).
constexpr FrameShape textShape{656, 208, 5, 12};

TEST(PicturePlan, PlacesAndScalesTheFrameForEachLook) {
    const struct {
        Look look;
        int width, height;
        FrameShape frame;
        PixelRect destination;
        int across, down;  // whole-number factors; the intermediate is the frame times these
        bool linear;
    } cases[] = {
        // The frame's own 4:3 shape at 5x6: every look fills it; only smooth blends.
        {Look::sharp, 1640, 1248, graphicsFrameShape, {0, 0, 1640, 1248}, 5, 6, false},
        {Look::pixelPerfect, 1640, 1248, graphicsFrameShape, {0, 0, 1640, 1248}, 5, 6, false},
        {Look::smooth, 1640, 1248, graphicsFrameShape, {0, 0, 1640, 1248}, 1, 1, true},
        // 1024x768: 4:3 bars left and right. sharp: 4x4 blocks shrunk to
        // 1009x768. pixel-perfect: no pair within 1/8 of 5:6 fits in 3x3,
        // so square pixels at their largest.
        {Look::sharp, 1024, 768, graphicsFrameShape, {7, 0, 1009, 768}, 4, 4, true},
        {Look::pixelPerfect, 1024, 768, graphicsFrameShape, {20, 72, 984, 624}, 3, 3, false},
        {Look::smooth, 1024, 768, graphicsFrameShape, {7, 0, 1009, 768}, 1, 1, true},
        // 1366x768: 4 across would fit, but 4x3 is far from 5:6.
        {Look::sharp, 1366, 768, graphicsFrameShape, {178, 0, 1009, 768}, 4, 4, true},
        {Look::pixelPerfect, 1366, 768, graphicsFrameShape, {191, 72, 984, 624}, 3, 3, false},
        // 1920x1080: 4x5 (4% off) rather than the larger square 5x5.
        {Look::sharp, 1920, 1080, graphicsFrameShape, {250, 0, 1419, 1080}, 5, 6, true},
        {Look::pixelPerfect, 1920, 1080, graphicsFrameShape, {304, 20, 1312, 1040}, 4, 5, false},
        // 1280x1024: bars above and below; 3x4 (11% off).
        {Look::sharp, 1280, 1024, graphicsFrameShape, {0, 25, 1280, 974}, 4, 5, true},
        {Look::pixelPerfect, 1280, 1024, graphicsFrameShape, {148, 96, 984, 832}, 3, 4, false},
        // 2560x1440: exact 5x6 before the larger 6x6.
        {Look::pixelPerfect, 2560, 1440, graphicsFrameShape, {460, 96, 1640, 1248}, 5, 6, false},
        {Look::sharp, 2560, 1440, graphicsFrameShape, {334, 0, 1892, 1440}, 6, 7, true},
        // Smaller than the frame: nothing whole fits, every look shrinks it.
        {Look::pixelPerfect, 200, 150, graphicsFrameShape, {1, 0, 197, 150}, 1, 1, true},
        {Look::sharp, 200, 150, graphicsFrameShape, {1, 0, 197, 150}, 1, 1, true},
        // Nonsense sizes count as one pixel.
        {Look::sharp, 0, -5, graphicsFrameShape, {0, 0, 1, 1}, 1, 1, true},
        // The text screen: pixels twice as narrow, the same picture shape.
        {Look::sharp, 1024, 768, textShape, {7, 0, 1009, 768}, 2, 4, true},
        {Look::pixelPerfect, 1024, 768, textShape, {184, 176, 656, 416}, 1, 2, false},
        {Look::pixelPerfect, 1920, 1080, textShape, {304, 20, 1312, 1040}, 2, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << lookName(c.look) << " " << c.width << "x" << c.height << " frame "
                                        << c.frame.width << "x" << c.frame.height);
        const PicturePlan plan = planPicture(c.look, c.width, c.height, c.frame);
        EXPECT_EQ(plan.look, c.look);
        EXPECT_EQ(plan.destination, c.destination);
        EXPECT_EQ(plan.factorAcross, c.across);
        EXPECT_EQ(plan.factorDown, c.down);
        EXPECT_EQ(plan.intermediateWidth, c.frame.width * c.across);
        EXPECT_EQ(plan.intermediateHeight, c.frame.height * c.down);
        EXPECT_EQ(plan.linear, c.linear);
    }
}

// What each look promises, on every size from the smallest window to 4K.
TEST(PicturePlan, KeepsEachLooksPromiseAtAnySize) {
    for (int width = 328; width <= 3840; width += 29) {
        for (int height = 208; height <= 2160; height += 31) {
            SCOPED_TRACE(testing::Message() << width << "x" << height);
            const PicturePlan sharp = planPicture(Look::sharp, width, height);
            const PicturePlan perfect = planPicture(Look::pixelPerfect, width, height);
            const PicturePlan smooth = planPicture(Look::smooth, width, height);
            // sharp and smooth: the same 4:3 place, as large as fits, centred.
            ASSERT_EQ(sharp.destination, smooth.destination);
            const PixelRect& d = sharp.destination;
            ASSERT_TRUE(d.width == width || d.height == height);
            ASSERT_LE(std::abs(d.width * 1248 - d.height * 1640), 1640);  // within a pixel of the shape
            ASSERT_LE(std::abs(2 * d.x + d.width - width), 1);
            ASSERT_LE(std::abs(2 * d.y + d.height - height), 1);
            // sharp's blocks reach the destination and are less than one
            // block larger: the linear step shrinks by less than one block.
            ASSERT_GE(sharp.intermediateWidth, d.width);
            ASSERT_GE(sharp.intermediateHeight, d.height);
            ASSERT_LT(sharp.intermediateWidth - d.width, nativeWidth);
            ASSERT_LT(sharp.intermediateHeight - d.height, nativeHeight);
            // pixel-perfect: whole blocks, inside the target, centred, never
            // further from 5:6 than square pixels.
            const PixelRect& p = perfect.destination;
            ASSERT_EQ(p.width, nativeWidth * perfect.factorAcross);
            ASSERT_EQ(p.height, nativeHeight * perfect.factorDown);
            ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x + p.width <= width && p.y + p.height <= height);
            ASSERT_LE(std::abs(2 * p.x + p.width - width), 1);
            ASSERT_LE(std::abs(2 * p.y + p.height - height), 1);
            ASSERT_FALSE(perfect.linear);
            const int shown = perfect.factorDown * 5;
            const int wanted = perfect.factorAcross * 6;
            ASSERT_LE(std::max(shown, wanted) * 5, std::min(shown, wanted) * 6);
            // A larger pair within the tolerance would have fitted: not
            // taken only when it is not within it.
            const int moreAcross = perfect.factorAcross + 1;
            const int moreDown = perfect.factorDown + 1;
            if (nativeWidth * moreAcross <= width && nativeHeight * moreDown <= height) {
                const int moreShown = moreDown * 5;
                const int moreWanted = moreAcross * 6;
                ASSERT_GT(std::max(moreShown, moreWanted) * 8, std::min(moreShown, moreWanted) * 9);
            }
        }
    }
}

TEST(PicturePlan, LooksHaveNamesAndCycle) {
    const struct {
        Look look;
        const char* name;
        Look next;
    } looks[] = {
        {Look::sharp, "sharp", Look::pixelPerfect},
        {Look::pixelPerfect, "pixel-perfect", Look::smooth},
        {Look::smooth, "smooth", Look::sharp},
    };
    for (const auto& l : looks) {
        EXPECT_STREQ(lookName(l.look), l.name);
        EXPECT_EQ(lookNamed(l.name), l.look);
        EXPECT_EQ(nextLook(l.look), l.next);
    }
    for (const char* unknown : {"", "Sharp", "pixel_perfect", "pixelperfect", "sharp ", "nearest"}) {
        EXPECT_FALSE(lookNamed(unknown).has_value()) << unknown;
    }
    EXPECT_EQ(defaultLook, Look::sharp);
}

}  // namespace
