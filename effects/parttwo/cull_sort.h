// Once per frame: which faces of the star are drawn, and in which order.
#pragma once

#include <cstdint>
#include <span>

#include "effects/parttwo/mesh.h"

// The most faces one call takes: the sort's scratch holds this many.
inline constexpr int maxSortedFaces = 3000;

// Keeps, in face order, every face whose corners A, B, C run clockwise on
// the screen (rows grow downwards), and lists the kept faces farthest
// first: in the order that a radix sort with one bit per pass over the low
// 11 bits of the depth key (sum of the corners' depths + 1000), set-bit
// group first, gives: descending by key modulo 2048 and stable (equal keys
// by face number).
//
// Writes visibleCount and drawOrder[0..visibleCount-1]. A count above
// maxSortedFaces or above drawOrder's size is refused: visibleCount 0,
// drawOrder untouched. count is cut to faces' size; a face naming a vertex
// outside the coordinate arrays is dropped. The cull's products wrap at 32
// bits.
void cullAndSortFaces(std::span<const MeshFace> faces, std::span<const int32_t> screenX,
                      std::span<const int32_t> screenY, std::span<const int32_t> depth,
                      std::span<int32_t> drawOrder, int count, int32_t& visibleCount);
