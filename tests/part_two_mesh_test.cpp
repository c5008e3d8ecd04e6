// The star's tables: the telling rows, and the properties a closed,
// consistently wound solid must have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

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

TEST(Mesh, NormalsAreTheTruncatedScaledCrossProductSums) {
    // Rebuilt here with the run-time square root: the tables were made at
    // compile time by a square root of their own.
    std::vector<Vector> sums(meshVertexCount, Vector{0, 0, 0});
    for (const MeshFace& face : meshFaces) {
        const Vector c = cross(face);
        for (const int i : {face.vertexA, face.vertexB, face.vertexC}) {
            sums[i].x += c.x;
            sums[i].y += c.y;
            sums[i].z += c.z;
        }
    }
    int layerSixAbove120 = 0;
    for (int i = 0; i < meshVertexCount; ++i) {
        const Vector& s = sums[i];
        const double length = std::sqrt(static_cast<double>(s.x * s.x + s.y * s.y + s.z * s.z));
        const auto scale = [length](int64_t v) { return static_cast<int32_t>(127.0 * static_cast<double>(v) / length); };
        const MeshVertex& n = meshNormals[i];
        ASSERT_EQ(n, (MeshVertex{scale(s.x), scale(s.y), scale(s.z)})) << "normal " << i;
        const double normalLength = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
        EXPECT_TRUE(normalLength >= 125.4 && normalLength <= 127.0) << i;
        const int layer = i / 60;
        if (layer == 0) {
            EXPECT_TRUE(n.z >= -126 && n.z <= -5) << i;
        } else if (layer == 6) {
            EXPECT_TRUE(n.z >= 76 && n.z <= 126) << i;
            layerSixAbove120 += n.z >= 121 ? 1 : 0;
        } else {
            EXPECT_EQ(n.z, 0) << i;
        }
    }
    EXPECT_EQ(layerSixAbove120, 50);
}

}  // namespace
