// Turns the star for one frame: every vertex rotated, moved away from the
// viewer and projected onto the 320x200 screen, and every normal rotated
// into the vertex's texture coordinates (environment mapping).
#pragma once

#include <cstdint>
#include <span>

#include "effects/parttwo/mesh.h"

// What the transform gives each vertex: screen column and row, depth
// (larger is farther), and the texture column and row from the rotated
// normal. Entry i belongs to vertex i.
struct ProjectedVertices {
    std::span<int32_t> screenX;
    std::span<int32_t> screenY;
    std::span<int32_t> depth;
    std::span<int32_t> texU;
    std::span<int32_t> texV;
};

// Angles are 1024ths of a turn (taken modulo 1024): turn mixes x and z (about
// the screen's vertical axis), then roll mixes the turned x with y (about
// the viewing axis). Positions are projected from centre (160, 100) with
// perspective constant 200 after dz is added to their depth; dx and dy move
// the projected picture by whole pixels. Writes entries 0..count-1 of each
// output; count is cut to the shortest of the inputs and outputs.
//
// Double precision, each operation rounded on its own, conversions to
// integer truncating toward zero; integer additions wrap at 32 bits. A depth
// at or behind the viewer (dz + rotated z <= -200) is not guarded: a
// conversion that does not fit 32 bits gives INT32_MIN, as the processor's
// own conversion does.
void transformMesh(int32_t turnAngle, int32_t rollAngle, int32_t normalTurnAngle, int32_t normalRollAngle,
                   std::span<const MeshVertex> positions, std::span<const MeshVertex> normals,
                   const ProjectedVertices& out, int count, int32_t dx, int32_t dy, int32_t dz);
