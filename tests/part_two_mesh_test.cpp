// The star's tables: the telling rows, and the properties a closed,
// consistently wound solid must have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "effects/parttwo/mesh.h"

namespace {

struct Vector {
    int64_t x, y, z;
};

Vector cross(const MeshFace& f) {
    const MeshVertex& a = meshVertices[f.vertexA];
    const MeshVertex& b = meshVertices[f.vertexB];
    const MeshVertex& c = meshVertices[f.vertexC];
    const Vector u{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vector w{c.x - a.x, c.y - a.y, c.z - a.z};
    return {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
}

TEST(Mesh, TellingRows) {
    const std::pair<int, MeshVertex> vertices[] = {
        {0, {27, 0, 0}}, {66, {50, 36, -12}}, {419, {29, -1, -31}}};
    for (const auto& [i, v] : vertices) {
        EXPECT_EQ(meshVertices[i], v) << "vertex " << i;
    }
    const std::pair<int, MeshFace> faces[] = {
        {0, {0, 61, 60, 0}},         {1, {0, 1, 61, 0}},       {119, {59, 0, 60, 59}},
        {719, {359, 300, 360, 359}}, {720, {41, 43, 42, 41}},  {778, {401, 402, 403, 401}},
        {835, {372, 362, 371, 372}}};
    for (const auto& [i, f] : faces) {
        EXPECT_EQ(meshFaces[i], f) << "face " << i;
    }
    const std::pair<int, MeshVertex> normals[] = {{0, {-4, 1, -126}},   {6, {-30, -121, -17}},
                                                  {60, {-126, -8, 0}},  {360, {0, 0, 126}},
                                                  {366, {-73, 14, 102}}};
    for (const auto& [i, n] : normals) {
        EXPECT_EQ(meshNormals[i], n) << "normal " << i;
    }
}

TEST(Mesh, VerticesAreSevenLayersOfOneOutlineWithinTheStatedRanges) {
    const int32_t layerZ[] = {0, -12, -20, -26, -29, -30, -31};
    for (int i = 0; i < meshVertexCount; ++i) {
        const MeshVertex& v = meshVertices[i];
        EXPECT_EQ(v.z, layerZ[i / 60]) << i;
        EXPECT_EQ(v.x, meshVertices[i % 60].x) << i;
        EXPECT_EQ(v.y, meshVertices[i % 60].y) << i;
        EXPECT_TRUE(v.x >= -58 && v.x <= 50 && v.y >= -56 && v.y <= 57) << i;
    }
    // The outline runs counter-clockwise with signed area +4442.
    int64_t twiceArea = 0;
    for (int j = 0; j < 60; ++j) {
        const MeshVertex& p = meshVertices[j];
        const MeshVertex& q = meshVertices[(j + 1) % 60];
        twiceArea += static_cast<int64_t>(p.x) * q.y - static_cast<int64_t>(q.x) * p.y;
    }
    EXPECT_EQ(twiceArea, 2 * 4442);
}

TEST(Mesh, SurfaceIsClosedConsistentlyWoundAndWoundInwards) {
    std::map<std::pair<int, int>, int> directed;
    std::vector<bool> used(meshVertexCount, false);
    int64_t sixTimesVolume = 0;
    for (int f = 0; f < meshFaceCount; ++f) {
        const MeshFace& face = meshFaces[f];
        EXPECT_EQ(face.extra, face.vertexA) << f;
        const int corners[] = {face.vertexA, face.vertexB, face.vertexC};
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(corners[k] >= 0 && corners[k] < meshVertexCount) << "face " << f;
            used[corners[k]] = true;
            ++directed[{corners[k], corners[(k + 1) % 3]}];
        }
        const Vector c = cross(face);
        EXPECT_FALSE(c.x == 0 && c.y == 0 && c.z == 0) << "degenerate face " << f;
        const MeshVertex& a = meshVertices[face.vertexA];
        sixTimesVolume += a.x * c.x + a.y * c.y + a.z * c.z;
    }
    for (const auto& [edge, times] : directed) {
        EXPECT_EQ(times, 1) << edge.first << "->" << edge.second;
        const auto reverse = directed.find({edge.second, edge.first});
        EXPECT_TRUE(reverse != directed.end() && reverse->second == 1) << edge.first << "->" << edge.second;
    }
    EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; }));
    // Cross products point into the solid: the divergence sum is minus six
    // times the slab's volume, area 4442 times depth 31.
    EXPECT_EQ(sixTimesVolume, -6 * 4442 * 31);
}

// Each normal checked against the construction worked out another way: the
// cross product of a face as A x B + B x C + C x A (the same vector as
// (B - A) x (C - A)), summed per vertex over the faces found by scanning
// every corner, and the scaling in long double. A component must be the
// integer part of 127 S / |S|, truncated toward zero; where that quotient
// lies within a hair of an integer, double rounding may carry it either way.
TEST(Mesh, NormalsAreTheTruncatedScaledCrossProductSums) {
    const auto crossOf = [](const MeshVertex& p, const MeshVertex& q) {
        return Vector{int64_t{p.y} * q.z - int64_t{p.z} * q.y, int64_t{p.z} * q.x - int64_t{p.x} * q.z,
                      int64_t{p.x} * q.y - int64_t{p.y} * q.x};
    };
    std::vector<Vector> sums(meshVertexCount, Vector{0, 0, 0});
    for (const MeshFace& face : meshFaces) {
        const MeshVertex& a = meshVertices[face.vertexA];
        const MeshVertex& b = meshVertices[face.vertexB];
        const MeshVertex& c = meshVertices[face.vertexC];
        const Vector ab = crossOf(a, b);
        const Vector bc = crossOf(b, c);
        const Vector ca = crossOf(c, a);
        const Vector twiceArea{ab.x + bc.x + ca.x, ab.y + bc.y + ca.y, ab.z + bc.z + ca.z};
        for (const int corner : {face.vertexA, face.vertexB, face.vertexC}) {
            sums[corner].x += twiceArea.x;
            sums[corner].y += twiceArea.y;
            sums[corner].z += twiceArea.z;
        }
    }
    int layerSixAbove120 = 0;
    for (int i = 0; i < meshVertexCount; ++i) {
        SCOPED_TRACE("normal " + std::to_string(i));
        const Vector& sum = sums[i];
        const long double length = std::sqrt(static_cast<long double>(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z));
        const MeshVertex& n = meshNormals[i];
        const std::pair<int64_t, int32_t> components[] = {{sum.x, n.x}, {sum.y, n.y}, {sum.z, n.z}};
        for (const auto& [summed, stored] : components) {
            const long double scaled = 127.0L * static_cast<long double>(summed) / length;
            EXPECT_GE(stored, static_cast<int32_t>(std::trunc(scaled - 1e-9L))) << static_cast<double>(scaled);
            EXPECT_LE(stored, static_cast<int32_t>(std::trunc(scaled + 1e-9L))) << static_cast<double>(scaled);
        }
        const double normalLength = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
        EXPECT_TRUE(normalLength >= 125.4 && normalLength <= 127.0) << normalLength;
        const int layer = i / 60;
        if (layer == 0) {
            EXPECT_TRUE(n.z >= -126 && n.z <= -5) << n.z;
        } else if (layer == 6) {
            EXPECT_TRUE(n.z >= 76 && n.z <= 126) << n.z;
            layerSixAbove120 += n.z >= 121 ? 1 : 0;
        } else {
            EXPECT_EQ(n.z, 0);
        }
    }
    EXPECT_EQ(layerSixAbove120, 50);
}

}  // namespace
