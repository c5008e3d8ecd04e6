#include "effects/parttwo/mesh.h"

#include <bit>

namespace {

struct OutlinePoint {
    int32_t x;
    int32_t y;
};

// Counter-clockwise with x to the right and y up. Arm tips at 6, 18, 30, 42,
// 54; inner corners at 0, 12, 24, 36, 48.
constexpr std::array<OutlinePoint, meshOutlinePoints> outline = {{
    {27, 0},    {29, 3},    {33, 9},    {38, 18},   {44, 26},   {48, 33},   {50, 36},   {47, 35},
    {39, 33},   {29, 30},   {19, 28},   {12, 26},   {9, 25},    {7, 27},    {2, 33},    {-3, 41},
    {-10, 49},  {-15, 55},  {-17, 57},  {-17, 54},  {-17, 47},  {-18, 36},  {-19, 26},  {-19, 19},
    {-19, 15},  {-22, 14},  {-29, 11},  {-39, 8},   {-48, 4},   {-55, 1},   {-58, 0},   {-55, 0},
    {-48, -3},  {-39, -6},  {-29, -10}, {-22, -13}, {-19, -14}, {-19, -17}, {-19, -25}, {-18, -35},
    {-17, -45}, {-17, -53}, {-17, -56}, {-15, -54}, {-10, -48}, {-3, -40},  {2, -32},   {7, -26},
    {9, -24},   {12, -24},  {19, -26},  {29, -29},  {39, -31},  {47, -33},  {50, -34},  {48, -32},
    {44, -25},  {38, -17},  {33, -8},   {29, -1},
}};

// The layers crowd together towards the back.
constexpr std::array<int32_t, meshLayers> layerZ = {0, -12, -20, -26, -29, -30, -31};

constexpr int sideFaceCount = 2 * meshOutlinePoints * (meshLayers - 1);  // 720
constexpr int capFaceCount = 58;
constexpr int backLayerStart = meshOutlinePoints * (meshLayers - 1);  // 360

// The front cap over layer 0, ear by ear, the five arm tips first.
constexpr std::array<std::array<int32_t, 3>, capFaceCount> frontCap = {{
    {41, 43, 42}, {17, 19, 18}, {29, 31, 30}, {5, 7, 6},    {53, 55, 54}, {16, 19, 17}, {16, 20, 19},
    {40, 43, 41}, {40, 44, 43}, {4, 7, 5},    {4, 8, 7},    {15, 20, 16}, {15, 21, 20}, {3, 8, 4},
    {3, 9, 8},    {39, 44, 40}, {39, 45, 44}, {38, 45, 39}, {38, 46, 45}, {2, 9, 3},    {2, 10, 9},
    {14, 21, 15}, {14, 22, 21}, {53, 56, 55}, {52, 56, 53}, {29, 32, 31}, {28, 32, 29}, {27, 32, 28},
    {27, 33, 32}, {51, 56, 52}, {51, 57, 56}, {51, 58, 57}, {50, 58, 51}, {50, 59, 58}, {49, 59, 50},
    {49, 0, 59},  {48, 0, 49},  {14, 23, 22}, {13, 23, 14}, {37, 46, 38}, {37, 47, 46}, {37, 48, 47},
    {36, 48, 37}, {36, 0, 48},  {26, 33, 27}, {26, 34, 33}, {26, 35, 34}, {25, 35, 26}, {25, 36, 35},
    {25, 0, 36},  {24, 0, 25},  {24, 1, 0},   {23, 1, 24},  {23, 2, 1},   {2, 11, 10},  {12, 23, 13},
    {12, 2, 23},  {12, 11, 2},
}};
static_assert(sideFaceCount + 2 * capFaceCount == meshFaceCount);

constexpr std::array<MeshVertex, meshVertexCount> buildVertices() {
    std::array<MeshVertex, meshVertexCount> vertices{};
    for (int r = 0; r < meshLayers; ++r) {
        for (int j = 0; j < meshOutlinePoints; ++j) {
            vertices[meshOutlinePoints * r + j] = {outline[j].x, outline[j].y, layerZ[r]};
        }
    }
    return vertices;
}

constexpr MeshFace face(int32_t a, int32_t b, int32_t c) {
    return {a, b, c, a};
}

constexpr std::array<MeshFace, meshFaceCount> buildFaces() {
    std::array<MeshFace, meshFaceCount> faces{};
    // Each quad between two neighbouring layers, split along its diagonal
    // from a to b2.
    for (int r = 0; r + 1 < meshLayers; ++r) {
        for (int j = 0; j < meshOutlinePoints; ++j) {
            const int32_t a = meshOutlinePoints * r + j;
            const int32_t b = meshOutlinePoints * r + (j + 1) % meshOutlinePoints;
            const int32_t a2 = a + meshOutlinePoints;
            const int32_t b2 = b + meshOutlinePoints;
            faces[2 * a] = face(a, b2, a2);
            faces[2 * a + 1] = face(a, b, b2);
        }
    }
    // The back cap is the front cap moved to the last layer, wound the
    // other way.
    for (int m = 0; m < capFaceCount; ++m) {
        const auto& [u, v, w] = frontCap[m];
        faces[sideFaceCount + m] = face(u, v, w);
        faces[sideFaceCount + capFaceCount + m] =
            face(u + backLayerStart, w + backLayerStart, v + backLayerStart);
    }
    return faces;
}

constexpr std::array<MeshVertex, meshVertexCount> vertexTable = buildVertices();
constexpr std::array<MeshFace, meshFaceCount> faceTable = buildFaces();

// The square root of a whole number below 2^53, rounded to the nearest
// double exactly as the hardware's square root rounds it; usable in
// constant expressions, where the library's is not.
struct SplitDouble {
    uint64_t mantissa;  // with the hidden bit: the value is mantissa * 2^exponent
    int exponent;
};

constexpr SplitDouble split(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    return {(bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52), static_cast<int>(bits >> 52) - 1075};
}

// Compares (2 * mantissa + offset)^2 * 2^(2 * exponent - 2) with n: the square
// of the point halfway to the neighbour (offset -1: below, +1: above).
// Both sides stay below 2^115 for the numbers used here.
constexpr int compareHalfwaySquare(double value, int offset, uint64_t n) {
    const SplitDouble parts = split(value);
    using Wide = unsigned __int128;
    const Wide odd = static_cast<Wide>(2 * parts.mantissa) + static_cast<Wide>(offset);
    const Wide square = odd * odd;
    const int shift = 2 - 2 * parts.exponent;  // n * 2^shift against square
    const Wide scaled = static_cast<Wide>(n) << shift;
    return square < scaled ? -1 : (square > scaled ? 1 : 0);
}

constexpr double roundedSqrt(uint64_t n) {
    if (n == 0) {
        return 0.0;
    }
    const double target = static_cast<double>(n);
    double root = target > 1.0 ? target / 2.0 : 1.0;
    for (int step = 0; step < 100; ++step) {
        root = 0.5 * (root + target / root);
    }
    // Newton's method lands within an ulp; step to the double whose
    // rounding interval holds the true root.
    while (compareHalfwaySquare(root, -1, n) > 0) {
        root = std::bit_cast<double>(std::bit_cast<uint64_t>(root) - 1);
    }
    while (compareHalfwaySquare(root, 1, n) < 0) {
        root = std::bit_cast<double>(std::bit_cast<uint64_t>(root) + 1);
    }
    return root;
}
static_assert(roundedSqrt(4) == 2.0 && roundedSqrt(2) == 1.4142135623730951 &&
              roundedSqrt(1000000007) == 31622.77671236351 && roundedSqrt(4503599627382841) == 67108864.00009197);

struct WideVector {
    int64_t x;
    int64_t y;
    int64_t z;
};

// Each vertex's normal: the sum of the cross products (B - A) x (C - A) of
// every face that uses it, in exact integers (larger faces weigh more),
// scaled to 127 in double precision and truncated toward zero.
constexpr std::array<MeshVertex, meshVertexCount> buildNormals() {
    std::array<WideVector, meshVertexCount> sums{};
    for (const MeshFace& f : faceTable) {
        const MeshVertex& a = vertexTable[f.vertexA];
        const MeshVertex& b = vertexTable[f.vertexB];
        const MeshVertex& c = vertexTable[f.vertexC];
        const WideVector u{b.x - a.x, b.y - a.y, b.z - a.z};
        const WideVector w{c.x - a.x, c.y - a.y, c.z - a.z};
        const WideVector cross{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        for (const int32_t i : {f.vertexA, f.vertexB, f.vertexC}) {
            sums[i].x += cross.x;
            sums[i].y += cross.y;
            sums[i].z += cross.z;
        }
    }
    std::array<MeshVertex, meshVertexCount> normals{};
    for (int i = 0; i < meshVertexCount; ++i) {
        const WideVector& s = sums[i];
        const double length = roundedSqrt(static_cast<uint64_t>(s.x * s.x + s.y * s.y + s.z * s.z));
        const auto scaled = [length](int64_t component) {
            return static_cast<int32_t>(127.0 * static_cast<double>(component) / length);
        };
        normals[i] = {scaled(s.x), scaled(s.y), scaled(s.z)};
    }
    return normals;
}

constexpr std::array<MeshVertex, meshVertexCount> normalTable = buildNormals();

constexpr bool same(const MeshVertex& v, int32_t x, int32_t y, int32_t z) {
    return v.x == x && v.y == y && v.z == z;
}
static_assert(same(normalTable[360], 0, 0, 126));  // 127 before truncation would need an exact axis

}  // namespace

constexpr std::array<MeshVertex, meshVertexCount> meshVertices = vertexTable;
constexpr std::array<MeshVertex, meshVertexCount> meshNormals = normalTable;
constexpr std::array<MeshFace, meshFaceCount> meshFaces = faceTable;
