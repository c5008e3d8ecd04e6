// The solid that part two turns: a five-armed star with curved arms,
// extruded into a slab 31 units deep. Constant data of the program, built
// at compile time from its outline, its layers and its cap triangulation.
#pragma once

#include <array>
#include <cstdint>

// A position or a normal, in object units.
struct MeshVertex {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    bool operator==(const MeshVertex&) const = default;
};

// A triangle by vertex numbers. extra repeats vertexA: the filler walks the
// third edge from vertexC to extra, which closes the triangle.
struct MeshFace {
    int32_t vertexA = 0;
    int32_t vertexB = 0;
    int32_t vertexC = 0;
    int32_t extra = 0;

    bool operator==(const MeshFace&) const = default;
};

inline constexpr int meshOutlinePoints = 60;
inline constexpr int meshLayers = 7;
inline constexpr int meshVertexCount = meshOutlinePoints * meshLayers;  // 420
inline constexpr int meshFaceCount = 836;

// Vertex 60 * r + j is outline point j on layer r (layer 0 at z = 0, layer 6
// at z = -31). Faces 0..719 are the sides, 720..777 the front cap on layer 0,
// 778..835 the back cap on layer 6. Every face runs clockwise seen from
// outside; its cross product (B - A) x (C - A) points into the solid, and so
// do the normals, which are the area-weighted sums of those cross products
// scaled to length 127 and truncated toward zero.
extern const std::array<MeshVertex, meshVertexCount> meshVertices;
extern const std::array<MeshVertex, meshVertexCount> meshNormals;
extern const std::array<MeshFace, meshFaceCount> meshFaces;
