#include "effects/parttwo/transform.h"

#include <algorithm>

#include "display/sine_tables.h"

namespace {

constexpr int32_t angleMask = 1023;
constexpr int32_t cosineOffset = 256;
constexpr double perspective = 200.0;
constexpr int32_t centreX = 160;
constexpr int32_t centreY = 100;
constexpr int32_t textureCentre = 128;

struct Rotation {
    double sinTurn;
    double cosTurn;
    double sinRoll;
    double cosRoll;
};

Rotation lookUp(int32_t turnAngle, int32_t rollAngle) {
    const int32_t turn = turnAngle & angleMask;
    const int32_t roll = rollAngle & angleMask;
    return {realSineTable[turn], realSineTable[turn + cosineOffset], realSineTable[roll],
            realSineTable[roll + cosineOffset]};
}

// Two vertices side by side: each lane takes exactly the operations of the
// one-vertex formulas, in the same order, each rounded on its own.
using Lanes = double __attribute__((vector_size(16)));
using LaneBits = int64_t __attribute__((vector_size(16)));
using LaneWords = int32_t __attribute__((vector_size(8)));
using LaneUnsigned = uint32_t __attribute__((vector_size(8)));

// Vertices i and j of a table, coordinate by coordinate.
struct LaneVertices {
    Lanes x;
    Lanes y;
    Lanes z;
};

LaneVertices lanes(std::span<const MeshVertex> vertices, size_t i, size_t j) {
    const MeshVertex& a = vertices[i];
    const MeshVertex& b = vertices[j];
    return {Lanes{static_cast<double>(a.x), static_cast<double>(b.x)},
            Lanes{static_cast<double>(a.y), static_cast<double>(b.y)},
            Lanes{static_cast<double>(a.z), static_cast<double>(b.z)}};
}

// truncToInt32 lane by lane: |value| < 2^31 truncates toward zero; anything
// else, NaN included, gives INT32_MIN (the values just below -2^31 that
// truncToInt32 converts truncate to INT32_MIN too).
LaneWords truncLanes(Lanes value) {
    const auto bits = reinterpret_cast<LaneBits>(value);
    const LaneBits fits = reinterpret_cast<Lanes>(bits & INT64_MAX) < 2147483648.0;
    const LaneWords whole = __builtin_convertvector(reinterpret_cast<Lanes>(bits & fits), LaneWords);
    const LaneWords fitsWord = __builtin_convertvector(fits, LaneWords);
    return (whole & fitsWord) | (INT32_MIN & ~fitsWord);
}

// wrapAdd lane by lane.
LaneWords addLanes(LaneWords a, int32_t b) {
    return reinterpret_cast<LaneWords>(reinterpret_cast<LaneUnsigned>(a) + static_cast<uint32_t>(b));
}

// The transform of vertices i and j, one in each lane; j = i for a single
// vertex, whose lanes then hold the same values. Always inlined: called from
// two places, it would otherwise stay a call per pair.
[[gnu::always_inline]] inline void transformPair(const Rotation& p, const Rotation& q,
                                                 std::span<const MeshVertex> positions,
                                                 std::span<const MeshVertex> normals, const ProjectedVertices& out,
                                                 size_t i, size_t j, int32_t dx, int32_t dy, double offsetZ) {
    const LaneVertices position = lanes(positions, i, j);
    const Lanes x = position.x;
    const Lanes y = position.y;
    const Lanes z = position.z;
    const Lanes x1 = x * p.cosTurn - z * p.sinTurn;
    const Lanes z1 = z * p.cosTurn + x * p.sinTurn;
    const Lanes x2 = x1 * p.cosRoll - y * p.sinRoll;
    const Lanes y2 = y * p.cosRoll + x1 * p.sinRoll;
    const Lanes zz = z1 + offsetZ;
    // One reciprocal serves both coordinates.
    const Lanes r = 1.0 / (zz + perspective);
    const LaneWords screenX = addLanes(addLanes(truncLanes((x2 * perspective) * r), centreX), dx);
    const LaneWords screenY = addLanes(addLanes(truncLanes(r * (perspective * y2)), centreY), dy);
    const LaneWords depth = truncLanes(zz);

    // The normal turns the same way but is neither moved nor projected;
    // its x and y pick the texel.
    const LaneVertices normal = lanes(normals, i, j);
    const Lanes nx = normal.x;
    const Lanes ny = normal.y;
    const Lanes nz = normal.z;
    const Lanes nx1 = nx * q.cosTurn - nz * q.sinTurn;
    const Lanes nx2 = nx1 * q.cosRoll - ny * q.sinRoll;
    const Lanes ny2 = ny * q.cosRoll + nx1 * q.sinRoll;
    const LaneWords texU = addLanes(truncLanes(nx2), textureCentre);
    const LaneWords texV = addLanes(truncLanes(ny2), textureCentre);

    // For an odd last vertex (j = i) both lanes hold the same values.
    out.screenX[i] = screenX[0];
    out.screenX[j] = screenX[1];
    out.screenY[i] = screenY[0];
    out.screenY[j] = screenY[1];
    out.depth[i] = depth[0];
    out.depth[j] = depth[1];
    out.texU[i] = texU[0];
    out.texU[j] = texU[1];
    out.texV[i] = texV[0];
    out.texV[j] = texV[1];
}

}  // namespace

void transformMesh(int32_t turnAngle, int32_t rollAngle, int32_t normalTurnAngle, int32_t normalRollAngle,
                   std::span<const MeshVertex> positions, std::span<const MeshVertex> normals,
                   const ProjectedVertices& out, int count, int32_t dx, int32_t dy, int32_t dz) {
    const size_t available = std::min({positions.size(), normals.size(), out.screenX.size(), out.screenY.size(),
                                       out.depth.size(), out.texU.size(), out.texV.size()});
    const size_t n = count <= 0 ? 0 : std::min(static_cast<size_t>(count), available);
    const Rotation p = lookUp(turnAngle, rollAngle);
    const Rotation q = lookUp(normalTurnAngle, normalRollAngle);
    const double offsetZ = dz;
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        transformPair(p, q, positions, normals, out, i, i + 1, dx, dy, offsetZ);
    }
    if (i < n) {
        transformPair(p, q, positions, normals, out, i, i, dx, dy, offsetZ);
    }
}
