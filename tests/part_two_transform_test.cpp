// The vertex and normal transform, bit for bit against the edge cases of
// its double arithmetic, and the cull and depth sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "display/sine_tables.h"
#include "effects/parttwo/cull_sort.h"
#include "effects/parttwo/transform.h"

namespace {

// The five values transformMesh writes for one vertex: screen position and depth from the
// position, two texture coordinates from the normal.
struct Projected {
    int32_t screenX, screenY, depth, texU, texV;
};

// One vertex through the transform with the same angles for position and
// normal.
Projected transformOne(MeshVertex position, MeshVertex normal, int32_t turn, int32_t roll, int32_t dx, int32_t dy,
                       int32_t dz) {
    // Arrays of one entry with a count of 1, so the single vertex is the whole mesh.
    std::array<int32_t, 1> x{}, y{}, d{}, u{}, v{};
    const std::array<MeshVertex, 1> positions{position};
    const std::array<MeshVertex, 1> normals{normal};
    transformMesh(turn, roll, turn, roll, positions, normals, {x, y, d, u, v}, 1, dx, dy, dz);
    return {x[0], y[0], d[0], u[0], v[0]};
}

class Transform : public ::testing::Test {
protected:
    // The transform reads realSineTable, so it is built once for the whole suite.
    static void SetUpTestSuite() { buildRealSineTable(); }
};

TEST_F(Transform, EdgeCasesOfTheDoubleArithmetic) {
    // realSineTable[256] is 0.9999999999999999, not 1: 27 units project to
    // 26.999... pixels and truncate.
    const struct Case {
        const char* name;
        MeshVertex position;
        int32_t turn, roll, dz;
        int32_t screenX, screenY, depth;
    } cases[] = {
        {"27 right, 186 not 187", {27, 0, 0}, 0, 0, 0, 186, 100, 0},
        {"27 left truncates toward zero", {-27, 0, 0}, 0, 0, 0, 134, 100, 0},
        {"27 down", {0, 27, 0}, 0, 0, 0, 160, 126, 0},
        {"quarter turn puts x into depth", {27, 0, 0}, 256, 0, 0, 160, 100, 26},
        {"far away", {50, 36, 0}, 0, 0, 99, 193, 124, 99},
    };
    // The expected values fit 200·x/(z+200), times the factor just under 1, truncated toward zero
    // about the centre (160, 100): far away, 50·200/299 ≈ 33.4 and 36·200/299 ≈ 24.1 give 193 and
    // 124.
    for (const Case& c : cases) {
        const Projected p = transformOne(c.position, {0, 0, 0}, c.turn, c.roll, 0, 0, c.dz);
        EXPECT_EQ(p.screenX, c.screenX) << c.name;
        EXPECT_EQ(p.screenY, c.screenY) << c.name;
        EXPECT_EQ(p.depth, c.depth) << c.name;
    }
    // A normal maps to 128 plus its truncated components: 127 gives 126.99..., so u = 254; -4
    // gives -3, so u = 125; a y of 1 gives 0, leaving v at 128.
    const struct NormalCase {
        MeshVertex normal;
        int32_t texU, texV;
    } normals[] = {{{127, 0, 0}, 254, 128}, {{-4, 1, -126}, 125, 128}, {{0, 0, 126}, 128, 128}};
    for (const NormalCase& c : normals) {
        const Projected p = transformOne({0, 0, 0}, c.normal, 0, 0, 0, 0, 0);
        EXPECT_EQ(p.texU, c.texU) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
        EXPECT_EQ(p.texV, c.texV) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    }
}

TEST_F(Transform, OffsetsMoveWholePixelsAfterTheTruncation) {
    // -27 gives -26.99..., truncated to -26; the offsets never turn it into
    // a floor.
    for (const int32_t dx : {-10, -1, 0, 9}) {
        for (const int32_t dy : {-30, -1, 29}) {
            // -27 becomes -26, so 134 is 160 - 26 and 74 is 100 - 26; with dx = -1 the result is
            // 133, where a floor of -27.99... would give 132.
            const Projected left = transformOne({-27, -27, 0}, {0, 0, 0}, 0, 0, dx, dy, 0);
            EXPECT_EQ(left.screenX, 134 + dx);
            EXPECT_EQ(left.screenY, 74 + dy);
        }
    }
}

TEST_F(Transform, PositionAndNormalTakeTheirOwnAnglesAndCountLimitsTheWrites) {
    // The normal turned a quarter about the viewing axis while the position
    // stays: x goes to y.
    std::array<int32_t, 3> x{}, y{}, d{}, u{}, v{};
    x.fill(-7), y.fill(-7), d.fill(-7), u.fill(-7), v.fill(-7);
    const std::array<MeshVertex, 3> positions{{{27, 0, 0}, {0, 27, 0}, {1, 1, 1}}};
    const std::array<MeshVertex, 3> normals{{{100, 0, 0}, {0, 100, 0}, {1, 1, 1}}};
    // Position angles 0, 0 and normal angles 0, 256; a count of 2 writes entries 0 and 1 only, and
    // the -7 fill exposes any other write.
    transformMesh(0, 0, 0, 256, positions, normals, {x, y, d, u, v}, 2, 0, 0, 0);
    EXPECT_EQ(x[0], 186);
    EXPECT_EQ(y[1], 126);
    EXPECT_EQ(u[0], 128);
    EXPECT_EQ(v[0], 227);  // 99.99..., truncated
    EXPECT_EQ(u[1], 29);   // -99.99...
    for (const auto* array : {&x, &y, &d, &u, &v}) {
        EXPECT_EQ((*array)[2], -7) << "entry beyond count written";
    }
    // A count of 0 writes nothing, so x[0] keeps the 186 from the call above.
    transformMesh(0, 0, 0, 0, positions, normals, {x, y, d, u, v}, 0, 0, 0, 0);
    EXPECT_EQ(x[0], 186);
}

TEST_F(Transform, AViewerInsideTheObjectGivesDefinedValues) {
    // zz + 200 = 0: the reciprocal is infinite and the conversions cannot
    // fit; they give INT32_MIN as the processor does, and the offsets wrap.
    const Projected atViewer = transformOne({27, 5, 0}, {0, 0, 0}, 0, 0, 1, 1, -200);
    // The centre and offsets, 160 + 1 and 100 + 1, land on INT32_MIN after the failed conversion;
    // depth is the plain sum 0 + (-200).
    EXPECT_EQ(atViewer.screenX, INT32_MIN + 161);
    EXPECT_EQ(atViewer.screenY, INT32_MIN + 101);
    EXPECT_EQ(atViewer.depth, -200);
    const Projected origin = transformOne({0, 0, 0}, {0, 0, 0}, 0, 0, 0, 0, -200);  // 0 * inf is NaN
    EXPECT_EQ(origin.screenX, INT32_MIN + 160);
    const Projected behind = transformOne({27, 0, 0}, {0, 0, 0}, 0, 0, 0, 0, -300);
    // dz = -300 puts the vertex behind the viewer: 27·200/(-100) is -54 times the factor just
    // under 1, truncated to -53.
    EXPECT_EQ(behind.screenX, 160 - 53);  // mirrored through the centre
}

// Cull and sort.

struct Scene {
    // Parallel vertex arrays; every face added owns three vertices of its own, so faces never
    // share corners.
    std::vector<MeshFace> faces;
    std::vector<int32_t> screenX, screenY, depth;

    // A face of three corners of its own, depths chosen to give the key.
    void add(std::array<std::pair<int32_t, int32_t>, 3> corners, int32_t key) {
        const auto first = static_cast<int32_t>(screenX.size());
        for (int k = 0; k < 3; ++k) {
            screenX.push_back(corners[k].first);
            screenY.push_back(corners[k].second);
            // Only the first corner carries depth, key - 1000, so a face's three depths sum to key
            // - 1000.
            depth.push_back(k == 0 ? key - 1000 : 0);
        }
        faces.push_back({first, first + 1, first + 2, first});
    }
    // Corners (0,0), (10,0), (5,10) give t = -100 in the case table below and are kept; addHidden
    // swaps the last two for t = 100, which is dropped.
    void addVisible(int32_t key) { add({{{0, 0}, {10, 0}, {5, 10}}}, key); }
    void addHidden(int32_t key) { add({{{0, 0}, {5, 10}, {10, 0}}}, key); }
};

struct Sorted {
    int32_t visibleCount;
    std::vector<int32_t> drawOrder;
};

Sorted cullAndSort(const Scene& scene, int count = -1, size_t orderSize = 0) {
    // -5 and -9 mark anything the call never wrote; by default the order has two slots more than
    // there are faces, so a write past the kept faces would show.
    Sorted result{-5, std::vector<int32_t>(orderSize != 0 ? orderSize : scene.faces.size() + 2, -9)};
    cullAndSortFaces(scene.faces, scene.screenX, scene.screenY, scene.depth, result.drawOrder,
                     count < 0 ? static_cast<int>(scene.faces.size()) : count, result.visibleCount);
    return result;
}

std::vector<int32_t> firstEntries(const Sorted& sorted) {
    // max with 0 keeps a negative count, such as an unwritten -5, from building a reversed range.
    return {sorted.drawOrder.begin(), sorted.drawOrder.begin() + std::max(sorted.visibleCount, 0)};
}

TEST(CullAndSort, KeptFacesComeFarthestFirstAndEqualKeysInFaceOrder) {
    Scene scene;
    for (int f = 0; f < 9; ++f) {
        // Kept faces 3, 5, 7 and 8 carry 900, 1200, 900 and 1100, giving 5, 8, 3, 7 with 3 before
        // 7 on their tie; hidden faces get 1500, which would lead if they were not dropped.
        const int32_t keys[] = {0, 0, 0, 900, 0, 1200, 0, 900, 1100};
        if (keys[f] != 0) {
            scene.addVisible(keys[f]);
        } else {
            scene.addHidden(1500);
        }
    }
    const Sorted sorted = cullAndSort(scene);
    EXPECT_EQ(sorted.visibleCount, 4);
    EXPECT_EQ(firstEntries(sorted), (std::vector<int32_t>{5, 8, 3, 7}));
    EXPECT_EQ(sorted.drawOrder[4], -9);
}

TEST(CullAndSort, ClockwiseOnScreenIsKeptEverythingElseDropped) {
    const struct Case {
        const char* name;
        std::array<std::pair<int32_t, int32_t>, 3> corners;
        bool kept;
    } cases[] = {
        {"t = -100", {{{0, 0}, {10, 0}, {5, 10}}}, true},
        {"t = 100", {{{0, 0}, {5, 10}, {10, 0}}}, false},
        {"two corners on one spot", {{{3, 3}, {3, 3}, {9, 20}}}, false},
        {"corners on one line", {{{0, 0}, {5, 5}, {10, 10}}}, false},
        {"t = -1", {{{0, 0}, {1, 0}, {0, 1}}}, true},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(c.corners, 1000);
        const Sorted sorted = cullAndSort(scene);
        EXPECT_EQ(sorted.visibleCount, c.kept ? 1 : 0) << c.name;
        EXPECT_EQ(sorted.drawOrder[0], c.kept ? 0 : -9) << c.name;
    }
}

TEST(CullAndSort, SortsByTheKeysLowElevenBitsDescendingAndStable) {
    // Keys 2048 apart sort as equal, by face number.
    Scene equal;
    for (const int32_t key : {900 + 2048, 900, 1000, 900 + 4096}) {
        equal.addVisible(key);
    }
    // The low eleven bits of 2948, 900, 1000 and 4996 are 900, 900, 1000 and 900, so face 2 leads
    // and the ties keep faces 0, 1, 3 in order.
    EXPECT_EQ(firstEntries(cullAndSort(equal)), (std::vector<int32_t>{2, 0, 1, 3}));

    // Against a stable sort on many random keys, hidden faces mixed in,
    // negative keys included.
    std::mt19937 random(7);
    Scene scene;
    std::vector<std::pair<int32_t, int32_t>> expected;  // (key mod 2048, face)
    for (int32_t f = 0; f < 2500; ++f) {
        // Keys run from -2000 to 3999; & 2047 takes the low bits of the two's complement value, so
        // -1 sorts as 2047.
        const int32_t key = static_cast<int32_t>(random() % 6000) - 2000;
        if (random() % 4 == 0) {
            scene.addHidden(key);
        } else {
            scene.addVisible(key);
            expected.emplace_back(key & 2047, f);
        }
    }
    // stable_sort on descending key keeps the face order that emplace_back gave among equal keys.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<int32_t> order;
    order.reserve(expected.size());
    for (const auto& [key, face] : expected) {
        order.push_back(face);
    }
    EXPECT_EQ(firstEntries(cullAndSort(scene)), order);
}

TEST(CullAndSort, RefusesWhatItsScratchOrOutputCannotHold) {
    Scene scene;
    for (int f = 0; f < maxSortedFaces + 1; ++f) {
        scene.addVisible(1000 + f % 7);
    }
    // 3000 faces all kept: the scratch is full, not overrun.
    const Sorted full = cullAndSort(scene, maxSortedFaces);
    EXPECT_EQ(full.visibleCount, maxSortedFaces);
    // One face more than the scratch holds: nothing is kept and the -9 fill shows the order
    // untouched.
    const Sorted refused = cullAndSort(scene, maxSortedFaces + 1);
    EXPECT_EQ(refused.visibleCount, 0);
    EXPECT_TRUE(std::all_of(refused.drawOrder.begin(), refused.drawOrder.end(), [](int32_t f) { return f == -9; }));
    // Room for fewer faces than offered.
    const Sorted tooSmall = cullAndSort(scene, 10, 9);
    EXPECT_EQ(tooSmall.visibleCount, 0);
    EXPECT_EQ(cullAndSort(scene, 0).visibleCount, 0);
    EXPECT_EQ(cullAndSort(scene, -3).visibleCount, 0);
}

TEST(CullAndSort, AFaceNamingAMissingVertexIsDropped) {
    Scene scene;
    scene.addVisible(1000);
    scene.addVisible(1000);
    // vertexC one past the last vertex and vertexB of -1 both name no vertex, so only face 2
    // survives.
    scene.faces[0].vertexC = static_cast<int32_t>(scene.screenX.size());
    scene.faces[1].vertexB = -1;
    scene.addVisible(1000);
    EXPECT_EQ(firstEntries(cullAndSort(scene)), (std::vector<int32_t>{2}));
}

TEST(CullAndSort, ProductsWrapAtThirtyTwoBits) {
    // Differences of 65536 square to 2^32, which wraps to 0: no longer
    // clockwise. Inside 32767 the products are exact.
    Scene scene;
    // 32767 squared is 1073676289, still under 2^31, while 65536 squared wraps to 0 and reads like
    // corners on one line.
    scene.add({{{0, 0}, {65536, 0}, {0, 65536}}}, 1000);
    scene.add({{{0, 0}, {32767, 0}, {0, 32767}}}, 1000);
    EXPECT_EQ(firstEntries(cullAndSort(scene)), (std::vector<int32_t>{1}));
}

}  // namespace
