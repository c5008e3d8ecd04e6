#include "effects/parttwo/transform.h"

#include <algorithm>

#include "display/sine_tables.h"
#include "effects/parttwo/fixed_arith.h"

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
    for (size_t i = 0; i < n; ++i) {
        const double x = positions[i].x;
        const double y = positions[i].y;
        const double z = positions[i].z;
        const double x1 = x * p.cosTurn - z * p.sinTurn;
        const double z1 = z * p.cosTurn + x * p.sinTurn;
        const double x2 = x1 * p.cosRoll - y * p.sinRoll;
        const double y2 = y * p.cosRoll + x1 * p.sinRoll;
        const double zz = z1 + offsetZ;
        // One reciprocal serves both coordinates.
        const double r = 1.0 / (zz + perspective);
        out.screenX[i] = wrapAdd(wrapAdd(truncToInt32((x2 * perspective) * r), centreX), dx);
        out.screenY[i] = wrapAdd(wrapAdd(truncToInt32(r * (perspective * y2)), centreY), dy);
        out.depth[i] = truncToInt32(zz);

        // The normal turns the same way but is neither moved nor projected;
        // its x and y pick the texel.
        const double nx = normals[i].x;
        const double ny = normals[i].y;
        const double nz = normals[i].z;
        const double nx1 = nx * q.cosTurn - nz * q.sinTurn;
        const double nx2 = nx1 * q.cosRoll - ny * q.sinRoll;
        const double ny2 = ny * q.cosRoll + nx1 * q.sinRoll;
        out.texU[i] = wrapAdd(truncToInt32(nx2), textureCentre);
        out.texV[i] = wrapAdd(truncToInt32(ny2), textureCentre);
    }
}
