// Paints one face of the star into the frame, each pixel a texel of the
// environment texture chosen by texture coordinates interpolated in 8.8
// fixed point from the face's corners.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "display/screen.h"
#include "effects/parttwo/mesh.h"

// Storage reserved for the texture picture, its rows one after another; the
// first 65536 bytes are read as 256 rows of 256 texels.
inline constexpr int envTextureBytes = 589824;
using EnvTexture = std::array<uint8_t, envTextureBytes>;

// One screen row of an edge table: the edge's column (whole pixels) and
// texture column and row (8.8) on that row.
struct EdgeEntry {
    int32_t x = 0;
    int32_t u = 0;
    int32_t v = 0;
};

inline constexpr int edgeTableRows = frameHeight;  // one per screen row

// Edges running up the screen land in leftEdges, the others in rightEdges.
// Zero at start; each call overwrites only the rows its edges cross, and the
// rest carries over from earlier calls.
extern std::array<EdgeEntry, edgeTableRows> leftEdges;
extern std::array<EdgeEntry, edgeTableRows> rightEdges;

// Walks the edges A->B, B->C, C->extra into the tables, then fills every row
// from the topmost to the bottommost corner (cut to the screen) from its
// left entry to its right entry, both included, with the one pair of texture
// steps that the middle row gives. Each pixel takes the texel at offset
// (V AND 0xFF00) + (U >> 8). Offsets below 0 read the 65536-byte texture as
// one cyclic block (offset + 65536); offsets past the reserved storage wrap
// within it. Pixels and rows off the screen are skipped but still stepped
// over, so a clipped row shows the same texels as a whole one. A face wholly
// above or below the screen, a face number outside faces or a corner outside
// the coordinate arrays draws nothing.
void fillEnvMappedTriangle(std::span<const int32_t> screenX, std::span<const int32_t> screenY,
                           std::span<const int32_t> texU, std::span<const int32_t> texV,
                           std::span<const MeshFace> faces, int faceNumber, const EnvTexture& texture,
                           FrameBuffer& frame);
