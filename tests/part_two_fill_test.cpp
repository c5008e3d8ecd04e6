// The environment-mapped triangle filler: the worked triangle in its three
// vertex orders, clipping, the persistent edge tables and the texel reads
// outside the 256x256 texture.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "effects/parttwo/env_fill.h"

namespace {

constexpr uint8_t untouched = 0;

struct Triangle {
    std::vector<int32_t> screenX, screenY, texU, texV;
    std::vector<MeshFace> faces;
};

// Vertices 0, 1, 2 at (0,0), (10,0), (5,10) with texture coordinates
// (10,10), (200,10), (100,200), moved by (dx, dy).
Triangle workedTriangle(MeshFace face, int32_t dx = 0, int32_t dy = 0) {
    return {{0 + dx, 10 + dx, 5 + dx}, {0 + dy, 0 + dy, 10 + dy}, {10, 200, 100}, {10, 10, 200}, {face}};
}

class Fill : public ::testing::Test {
protected:
    void SetUp() override {
        texture = std::make_unique<EnvTexture>();
        std::mt19937 random(3);
        for (uint8_t& entry : *texture) {
            entry = static_cast<uint8_t>(1 + random() % 255);  // never the untouched value
        }
        frame = std::make_unique<FrameBuffer>();
        frame->fill(untouched);
    }

    void draw(const Triangle& t, int faceNumber = 0) {
        fillEnvMappedTriangle(t.screenX, t.screenY, t.texU, t.texV, t.faces, faceNumber, *texture, *frame);
    }

    uint8_t pixel(int x, int y) const { return (*frame)[320 * y + x]; }
    uint8_t texel(int row, int column) const { return (*texture)[256 * row + column]; }

    // The columns written in one row, as (first, last); (-1, -1) for none.
    std::pair<int, int> span(int y) const {
        int first = -1;
        int last = -1;
        for (int x = 0; x < 320; ++x) {
            if (pixel(x, y) != untouched) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        return {first, last};
    }

    int writtenPixels() const {
        return static_cast<int>(std::count_if(frame->begin(), frame->end(), [](uint8_t p) { return p != untouched; }));
    }

    std::unique_ptr<EnvTexture> texture;
    std::unique_ptr<FrameBuffer> frame;
};

TEST_F(Fill, WorkedTriangle) {
    draw(workedTriangle({0, 1, 2, 0}));
    // Row 0: columns 0 to 10, texture row 10, columns 10, 29, 48, ... 200.
    EXPECT_EQ(span(0), std::make_pair(0, 10));
    for (int x = 0; x <= 10; ++x) {
        EXPECT_EQ(pixel(x, 0), texel(10, 10 + 19 * x)) << "column " << x;
    }
    // Row 5: columns 2 to 7, texture row 105, columns 55, 74, ... 150.
    EXPECT_EQ(span(5), std::make_pair(2, 7));
    for (int x = 2; x <= 7; ++x) {
        EXPECT_EQ(pixel(x, 5), texel(105, 55 + 19 * (x - 2))) << "column " << x;
    }
    // Row 10: column 5 alone, texture row 200, column 100.
    EXPECT_EQ(span(10), std::make_pair(5, 5));
    EXPECT_EQ(pixel(5, 10), texel(200, 100));
    int rowPixels = 0;
    for (int y = 0; y <= 10; ++y) {
        const auto [first, last] = span(y);
        EXPECT_TRUE(first >= 0 && first <= last) << "row " << y;
        rowPixels += last - first + 1;
    }
    EXPECT_EQ(writtenPixels(), rowPixels);  // nothing outside rows 0 to 10
}

TEST_F(Fill, TheLevelEdgeWalkedLastOwnsItsRow) {
    // Same triangle, same winding: with B, C, A the level top edge A->B is
    // the last to write row 0 of the right table and leaves its start
    // column there.
    draw(workedTriangle({1, 2, 0, 1}));
    EXPECT_EQ(span(0), std::make_pair(0, 0));
    EXPECT_EQ(pixel(0, 0), texel(10, 10));
    EXPECT_EQ(span(5), std::make_pair(2, 7));

    frame->fill(untouched);
    draw(workedTriangle({2, 0, 1, 2}));
    EXPECT_EQ(span(0), std::make_pair(0, 10));
    for (int x = 0; x <= 10; ++x) {
        EXPECT_EQ(pixel(x, 0), texel(10, 10 + 19 * x)) << "column " << x;
    }
}

TEST_F(Fill, AClippedRowKeepsItsTexels) {
    auto whole = std::make_unique<FrameBuffer>();
    draw(workedTriangle({0, 1, 2, 0}, 100, 50));
    *whole = *frame;
    for (const int32_t dx : {-5, 315}) {  // cut at the left and at the right edge
        frame->fill(untouched);
        draw(workedTriangle({0, 1, 2, 0}, dx, 50));
        for (int y = 50; y <= 60; ++y) {
            for (int x = 0; x < 320; ++x) {
                const int wholeX = x - dx + 100;
                const bool inside = wholeX >= 100 && wholeX <= 110;
                EXPECT_EQ(pixel(x, y), inside ? (*whole)[320 * y + wholeX] : untouched)
                    << "dx " << dx << " row " << y << " column " << x;
            }
        }
    }
}

TEST_F(Fill, RowsOffTheScreenAreNeitherStoredNorDrawn) {
    // A tall triangle through the bottom edge: rows 195 to 199 drawn, the
    // tables' rows untouched above its top.
    Triangle tall = workedTriangle({0, 1, 2, 0}, 40, 195);
    tall.screenY[2] = 260;
    const EdgeEntry above = leftEdges[194];
    draw(tall);
    EXPECT_EQ(leftEdges[194].x, above.x);
    EXPECT_EQ(leftEdges[194].u, above.u);
    for (int y = 195; y < 200; ++y) {
        EXPECT_NE(span(y).first, -1) << y;
    }
}

TEST_F(Fill, AFaceWhollyOffTheScreenDrawsNothing) {
    draw(workedTriangle({0, 1, 2, 0}, 30, 189));  // leaves rows 189..199 in the tables
    draw(workedTriangle({0, 1, 2, 0}, 30, 0));    // and rows 0..10
    const std::vector<uint8_t> before(frame->begin(), frame->end());
    for (const int32_t dy : {200, 250, -11, -100}) {
        draw(workedTriangle({0, 1, 2, 0}, 60, dy));
        EXPECT_TRUE(std::equal(before.begin(), before.end(), frame->begin())) << "dy " << dy;
    }
    // One row on the screen is enough to draw.
    draw(workedTriangle({0, 1, 2, 0}, 60, -10));
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        changed += (*frame)[i] != before[i] ? 1 : 0;
    }
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(pixel(65, 0), texel(200, 100));
}

TEST_F(Fill, TexelsLeftOfTheTextureWrapAndRightOfItStayInTheStorage) {
    // Texture column -3 on texture row 0 reads offset -3: the texel at 65533.
    Triangle t = workedTriangle({0, 1, 2, 0});
    t.texU = {-3, 187, 87};
    t.texV = {0, 0, 190};
    draw(t);
    EXPECT_EQ(pixel(0, 0), (*texture)[65533]);
    EXPECT_EQ(pixel(1, 0), texel(0, 16));

    // Row 255, column 300: offset 65580, inside the reserved storage.
    t.texU = {300, 490, 390};
    t.texV = {255, 255, 300};
    draw(t);
    EXPECT_EQ(pixel(0, 0), (*texture)[65280 + 300]);

    // Row 255 up to the column whose offset is the storage's size: the last
    // pixel of the span wraps to the start.
    t.texU = {524354, 524544, 524444};
    t.texV = {255, 255, 445};
    draw(t);
    EXPECT_EQ(pixel(9, 0), (*texture)[envTextureBytes - 19]);
    EXPECT_EQ(pixel(10, 0), (*texture)[0]);

    // Offsets far beyond the storage wrap within it; far below it, within
    // the texture.
    t.texU = {3000000, 3000000, 3000000};
    t.texV = {10, 10, 10};
    draw(t);
    EXPECT_EQ(pixel(0, 0), (*texture)[(2560 + 3000000) % envTextureBytes]);
    t.texU = {-3000000, -3000000, -3000000};
    draw(t);
    EXPECT_EQ(pixel(0, 0), (*texture)[(2560 - 3000000) & 0xFFFF]);
}

TEST_F(Fill, AnyCoordinatesStayInsideTheFrameAndTheTexture) {
    // Corners anywhere in 32 bits (a viewer inside the object gives such):
    // the sanitizer build catches any read or write outside the buffers or
    // any overflow, and skipped rows and columns are not walked one by one.
    std::mt19937 random(11);
    const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -70000, -1, 0, 1, 199, 200, 319, 320, 70000, INT32_MAX};
    auto pick = [&]() -> int32_t {
        return random() % 2 == 0 ? extremes[random() % std::size(extremes)] : static_cast<int32_t>(random());
    };
    for (int round = 0; round < 3000; ++round) {
        Triangle t{{pick(), pick(), pick()}, {pick(), pick(), pick()}, {pick(), pick(), pick()},
                   {pick(), pick(), pick()}, {{0, 1, 2, 0}}};
        draw(t);
    }
    // Faces that name what does not exist draw nothing.
    frame->fill(untouched);
    Triangle t = workedTriangle({0, 1, 3, 0});
    draw(t);
    t.faces[0] = {0, 1, 2, -1};
    draw(t);
    draw(t, 1);
    draw(t, -1);
    EXPECT_EQ(writtenPixels(), 0);
}

}  // namespace
