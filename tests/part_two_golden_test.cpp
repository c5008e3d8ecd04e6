// Part two pinned bit for bit: every frame of the motion's cycle (frame,
// draw order, projected vertices), frames from split and wrapping counter
// reads, the transform at other angles and offsets, the cull and sort on
// random scenes and the filler on many hand-made and random triangles (its
// pixels and its edge tables), all against hashes recorded from the plain,
// untuned procedures. Any change of a single output byte fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "display/sine_tables.h"
#include "effects/parttwo/cull_sort.h"
#include "effects/parttwo/part_two_frame.h"
#include "effects/parttwo/transform.h"
#include "tests/support/test_pictures.h"

namespace {

#include "part_two_golden_hashes.inc"

// Each step is a bijection of the running value for a fixed word and of the
// word for a fixed running value, so inputs that differ in one word always
// differ in hash; more differences collide with odds of 2^-64.
struct Hash {
    uint64_t value = 0xcbf29ce484222325u;

    void word(uint64_t w) {
        value ^= w;
        value *= 0x100000001b3u;
        value ^= value >> 29;
    }
    void bytes(std::span<const uint8_t> data) {
        size_t i = 0;
        for (; i + 8 <= data.size(); i += 8) {
            uint64_t w = 0;
            std::memcpy(&w, data.data() + i, 8);
            word(w);
        }
        for (; i < data.size(); ++i) {
            word(data[i]);
        }
        word(data.size());
    }
    void ints(std::span<const int32_t> data) {
        for (const int32_t x : data) {
            word(static_cast<uint32_t>(x));
        }
        word(data.size());
    }
};

class PartTwoGolden : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        buildSineTable();
        buildRealSineTable();
    }

    void SetUp() override {
        // Distinct texels across the whole storage, so that a read from the
        // wrong offset shows; a backdrop of its own.
        std::mt19937 random(21);
        texture = std::make_unique<EnvTexture>();
        for (uint8_t& texel : *texture) {
            texel = static_cast<uint8_t>(random());
        }
        backdrop.resize(65536);
        for (uint8_t& pixel : backdrop) {
            pixel = static_cast<uint8_t>(random());
        }
        work = std::make_unique<PartTwoWork>();
        frame = std::make_unique<FrameBuffer>();
        leftEdges = {};
        rightEdges = {};
    }

    // Frame, visible count with draw order, and the used part of the
    // projected vertices, as three hashes in this order.
    std::array<uint64_t, 3> compose(uint32_t sway, uint32_t turn, uint32_t roll) {
        composePartTwoFrame(partTwoMotion(sway, turn, roll), *work, backdrop, *texture, *frame);
        Hash pixels, order, vertices;
        pixels.bytes(*frame);
        order.word(static_cast<uint32_t>(work->visibleCount));
        order.ints(std::span(work->drawOrder).first(static_cast<size_t>(work->visibleCount)));
        for (const auto* array : {&work->screenX, &work->screenY, &work->depth, &work->texU, &work->texV}) {
            vertices.ints(std::span(*array).first(meshVertexCount));
        }
        return {pixels.value, order.value, vertices.value};
    }

    // The frame last composed, for a failure: as drawn, in greys, and where
    // the faces painted over the backdrop, white on black (the texture and
    // the backdrop are noise, so the frame alone hardly shows the star). The
    // expected frame is known only by its hash.
    std::string framePictures(const std::string& name) const {
        std::array<uint8_t, 768> greys{};
        for (size_t i = 0; i < greys.size(); ++i) {
            greys[i] = static_cast<uint8_t>(i / 3);
        }
        std::vector<uint8_t> painted(frame->size());
        for (size_t i = 0; i < painted.size(); ++i) {
            painted[i] = (*frame)[i] != backdrop[i] ? 255 : 0;
        }
        return writeTestPicture(name + ".png", frameWidth, frameHeight, *frame, greys) + " and " +
               writeTestPicture(name + "_painted.png", frameWidth, frameHeight, painted, greys);
    }

    static void hashEdgeTables(Hash& hash) {
        for (const auto* table : {&leftEdges, &rightEdges}) {
            for (const EdgeEntry& e : *table) {
                hash.ints(std::array{e.x, e.u, e.v});
            }
        }
    }

    std::unique_ptr<EnvTexture> texture;
    std::vector<uint8_t> backdrop;
    std::unique_ptr<PartTwoWork> work;
    std::unique_ptr<FrameBuffer> frame;
};

TEST_F(PartTwoGolden, EveryFrameOfTheCycle) {
    // Drawn back to back from clear edge tables, as the show draws them.
    Hash allFrames, allOrders, allVertices;
    int mismatches = 0;
    for (uint32_t n = 0; n < 1024; ++n) {
        const auto [pixels, order, vertices] = compose(n, n, n);
        allFrames.word(pixels);
        allOrders.word(order);
        allVertices.word(vertices);
        Hash combined;
        combined.word(pixels);
        combined.word(order);
        combined.word(vertices);
        if (combined.value != goldenCycleFrames[n] && ++mismatches <= 5) {
            ADD_FAILURE() << "frame " << n << " differs; it is written to "
                          << framePictures("part_two_cycle_frame_" + std::to_string(n));
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(allVertices.value, goldenCycleVertices) << "projected vertices";
    EXPECT_EQ(allOrders.value, goldenCycleOrders) << "visible counts or draw orders";
    EXPECT_EQ(allFrames.value, goldenCyclePixels) << "frame pixels";
}

TEST_F(PartTwoGolden, FramesFromSplitAndWrappingCounterReads) {
    const std::array<std::array<uint32_t, 3>, 8> reads{{
        {5, 6, 7},
        {0, 511, 1023},
        {1000, 3, 700},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0, 1},
        {0x80000000u, 0x7FFFFFFFu, 0x80000001u},
        {123456789u, 987654321u, 555555555u},
        {256, 128, 64},
    }};
    Hash hash;
    for (const auto& [sway, turn, roll] : reads) {
        for (const uint64_t h : compose(sway, turn, roll)) {
            hash.word(h);
        }
    }
    EXPECT_EQ(hash.value, goldenSplitReads);
}

TEST_F(PartTwoGolden, TransformAtOtherAnglesAndOffsets) {
    // Position and normal angles apart, angles beyond one turn, offsets far
    // outside the show's, a viewer on and behind the object.
    struct Case {
        int32_t turn, roll, normalTurn, normalRoll, dx, dy, dz;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0},          {256, 0, 0, 256, 0, 0, 0},        {100, 900, 333, 17, -10, 29, 99},
        {1023, 1, 512, 768, 9, -30, -20}, {2048 + 5, -3, -1024, 4000, 1000, -1000, 500},
        {40, 80, 120, 160, 0, 0, -200}, {7, 9, 11, 13, 5, 5, -300},       {600, 300, 600, 300, INT32_MAX, INT32_MIN, 0},
        {0, 0, 0, 0, 0, 0, -150},        {512, 512, 0, 0, 3, 4, -131},
    };
    Hash hash;
    for (const Case& c : cases) {
        transformMesh(c.turn, c.roll, c.normalTurn, c.normalRoll, meshVertices, meshNormals,
                      {work->screenX, work->screenY, work->depth, work->texU, work->texV}, meshVertexCount, c.dx,
                      c.dy, c.dz);
        for (const auto* array : {&work->screenX, &work->screenY, &work->depth, &work->texU, &work->texV}) {
            hash.ints(std::span(*array).first(meshVertexCount));
        }
    }
    // Vertices of its own: large, negative, on the axes.
    std::mt19937 random(31);
    std::vector<MeshVertex> positions(1000), normals(1000);
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto pick = [&] { return static_cast<int32_t>(random() % 401) - 200; };
        positions[i] = {pick(), pick(), pick() / 4};
        normals[i] = {pick(), pick(), pick()};
    }
    std::vector<int32_t> x(1000), y(1000), d(1000), u(1000), v(1000);
    for (int32_t angle = 0; angle < 1024; angle += 37) {
        // Odd and even counts; what lies past the count stays as it was.
        const int count = 1000 - angle % 3;
        for (auto* array : {&x, &y, &d, &u, &v}) {
            std::fill(array->begin(), array->end(), -7);
        }
        transformMesh(angle, 1023 - angle, angle * 3, angle * 5, positions, normals, {x, y, d, u, v}, count, -7, 11,
                      60);
        for (const auto* array : {&x, &y, &d, &u, &v}) {
            hash.ints(*array);
        }
    }
    EXPECT_EQ(hash.value, goldenTransform);
}

TEST_F(PartTwoGolden, CullAndSortOnRandomScenes) {
    std::mt19937 random(41);
    Hash hash;
    std::vector<int32_t> screenX(500), screenY(500), depth(500);
    std::vector<MeshFace> faces(3100);
    std::vector<int32_t> order(3100);
    for (int round = 0; round < 40; ++round) {
        const int32_t spread = round % 4 == 3 ? 100000 : 400;
        for (size_t i = 0; i < screenX.size(); ++i) {
            screenX[i] = static_cast<int32_t>(random() % (2 * spread + 1)) - spread;
            screenY[i] = static_cast<int32_t>(random() % (2 * spread + 1)) - spread;
            depth[i] = static_cast<int32_t>(random() % 3000) - 1500;
        }
        for (MeshFace& f : faces) {
            const auto index = [&] { return static_cast<int32_t>(random() % 510) - (round % 5 == 0 ? 5 : 0); };
            f = {index(), index(), index(), 0};
            f.extra = f.vertexA;
        }
        const int counts[] = {0, 1, 2, 836, 3000, 3001, 3100};
        const int count = counts[round % 7];
        std::fill(order.begin(), order.end(), -9);
        int32_t visibleCount = -5;
        cullAndSortFaces(faces, screenX, screenY, depth, order, count, visibleCount);
        hash.word(static_cast<uint32_t>(visibleCount));
        hash.ints(order);
    }
    EXPECT_EQ(hash.value, goldenCullAndSort);
}

TEST_F(PartTwoGolden, FillerOnHandMadeAndRandomTriangles) {
    std::vector<int32_t> screenX(3), screenY(3), texU(3), texV(3);
    const std::vector<MeshFace> orders{{0, 1, 2, 0}, {1, 2, 0, 1}, {2, 0, 1, 2}, {0, 2, 1, 0}};
    Hash hash;
    // One braced list per triangle: its values are taken in order.
    struct Corners {
        std::array<int32_t, 3> x, y, u, v;
    };
    const auto draw = [&](const Corners& c) {
        std::copy(c.x.begin(), c.x.end(), screenX.begin());
        std::copy(c.y.begin(), c.y.end(), screenY.begin());
        std::copy(c.u.begin(), c.u.end(), texU.begin());
        std::copy(c.v.begin(), c.v.end(), texV.begin());
        for (int face = 0; face < 4; ++face) {
            fillEnvMappedTriangle(screenX, screenY, texU, texV, orders, face, *texture, *frame);
            hash.bytes(*frame);
            hashEdgeTables(hash);
        }
    };
    frame->fill(0);

    // The worked triangle moved across and past every side of the screen,
    // level edges, single points and lines, texels far outside the texture.
    for (const int32_t dx : {-12, -5, 0, 100, 309, 315, 330}) {
        for (const int32_t dy : {-12, -5, 0, 95, 189, 195, 205}) {
            draw({{dx, 10 + dx, 5 + dx}, {dy, dy, 10 + dy}, {10, 200, 100}, {10, 10, 200}});
        }
    }
    draw({{50, 50, 50}, {60, 60, 60}, {1, 2, 3}, {4, 5, 6}});
    draw({{10, 300, 160}, {100, 100, 100}, {0, 255, 128}, {0, 0, 255}});
    draw({{160, 160, 160}, {-50, 250, 100}, {-300, 600, 0}, {-3, 900, 40}});
    draw({{-400, 700, 160}, {-300, -300, 500}, {-204, 354, 77}, {0, 255, 128}});
    draw({{0, 319, 0}, {0, 199, 199}, {255, 0, 255}, {255, 255, 0}});
    draw({{200, 100, 150}, {20, 20, 180}, {128, 128, 128}, {128, 128, 128}});
    draw({{5, 6, 5}, {5, 100, 190}, {1, 255, 1}, {1, 128, 255}});

    // Random triangles on and around the screen, with texture coordinates
    // in and beyond the show's range, then anywhere in 32 bits.
    std::mt19937 random(51);
    const auto in = [&](int32_t low, int32_t high) {
        return low + static_cast<int32_t>(random() % static_cast<uint32_t>(high - low + 1));
    };
    for (int round = 0; round < 600; ++round) {
        const int32_t size = round % 3 == 0 ? 400 : (round % 3 == 1 ? 40 : 6);
        const int32_t cx = in(-20, 340);
        const int32_t cy = in(-20, 220);
        const auto near = [&](int32_t c) { return c + in(-size, size); };
        draw({{near(cx), near(cx), near(cx)}, {near(cy), near(cy), near(cy)},
             {in(-300, 600), in(-300, 600), in(-300, 600)}, {in(-300, 600), in(-300, 600), in(-300, 600)}});
    }
    const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -70000, -1, 0, 1, 199, 200, 319, 320, 70000, INT32_MAX};
    const auto pick = [&]() -> int32_t {
        return random() % 2 == 0 ? extremes[random() % std::size(extremes)] : static_cast<int32_t>(random());
    };
    for (int round = 0; round < 300; ++round) {
        draw({{pick(), pick(), pick()}, {pick(), pick(), pick()}, {pick(), pick(), pick()},
             {pick(), pick(), pick()}});
    }
    EXPECT_EQ(hash.value, goldenFiller);
}

}  // namespace
