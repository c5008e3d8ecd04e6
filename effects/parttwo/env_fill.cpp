#include "effects/parttwo/env_fill.h"

#include <algorithm>

#include "display/screen.h"
#include "effects/parttwo/fixed_arith.h"

std::array<EdgeEntry, edgeTableRows> leftEdges{};
std::array<EdgeEntry, edgeTableRows> rightEdges{};

namespace {

constexpr int32_t lastRow = edgeTableRows - 1;
constexpr int32_t lastColumn = frameWidth - 1;
constexpr int32_t textureBlock = 65536;
constexpr uint32_t textureRowMask = 0xFF00;

// Every U from 0 up to this (exclusive) reads inside the storage, whatever
// the texture row: (U >> 8) + 0xFF00 < envTextureBytes.
constexpr int64_t uInStorage = int64_t{envTextureBytes - static_cast<int32_t>(textureRowMask)} << 8;

// One corner of the face: screen column and row, texture column and row.
struct Corner {
    int32_t x;
    int32_t y;
    int32_t u;
    int32_t v;
};

// a / b truncated toward zero, as the 64-bit integer division gives it and
// then cut to 32 bits. Done as one double division, which the processor
// pipelines where it serialises integer ones: for |a| < 2^53 the rounded
// quotient never reaches the next whole number (its rounding error is below
// |a| * 2^-53 / |b|, less than the quotient's 1 / |b| distance from it), so
// the truncation is exact. Here |a| < 2^41.
int32_t truncatedQuotient(int64_t a, int64_t b) {
    const double quotient = static_cast<double>(a) / static_cast<double>(b);
    return static_cast<int32_t>(static_cast<int64_t>(quotient));
}

// The step per row of a value that goes from top to bottom over dy rows, 8.8.
int32_t edgeStep(int32_t top, int32_t bottom, int64_t dy) {
    return truncatedQuotient((static_cast<int64_t>(bottom) - top) * 256, dy);
}

// Steps the edge from p to q down the screen into its table.
void walkEdge(const Corner& p, const Corner& q) {
    const bool runsUp = q.y < p.y;
    EdgeEntry* const table = runsUp ? leftEdges.data() : rightEdges.data();
    const Corner& top = runsUp ? q : p;
    const Corner& bottom = runsUp ? p : q;
    const int64_t rows = static_cast<int64_t>(bottom.y) - top.y;
    const int64_t dy = rows + static_cast<int64_t>(rows == 0);  // a level edge counts as one row
    const int32_t stepX = edgeStep(top.x, bottom.x, dy);
    const int32_t stepU = edgeStep(top.u, bottom.u, dy);
    const int32_t stepV = edgeStep(top.v, bottom.v, dy);

    // Only rows on the screen are stored; the accumulators jump over the
    // rows above it as if stepped row by row (the sums wrap at 32 bits).
    const int32_t from = std::max(top.y, 0);
    const int32_t to = std::min(bottom.y, lastRow);
    if (from > to) {
        return;
    }
    const auto skipped = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(from) - top.y));
    int32_t x = wrapAdd(wrapMul(top.x, 256), wrapMul(stepX, skipped));
    int32_t u = wrapAdd(wrapMul(top.u, 256), wrapMul(stepU, skipped));
    int32_t v = wrapAdd(wrapMul(top.v, 256), wrapMul(stepV, skipped));
    for (EdgeEntry* entry = table + from; entry <= table + to; ++entry) {
        *entry = {x >> 8, u, v};
        x = wrapAdd(x, stepX);
        u = wrapAdd(u, stepU);
        v = wrapAdd(v, stepV);
    }
}

// Fills length pixels from row on, for any u and v: an offset below 0
// reads the 65536-byte texture as one cyclic block, one past the storage
// wraps within the storage.
void fillSpan(uint8_t* row, int32_t length, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
              const EnvTexture& texture) {
    for (int32_t k = 0; k < length; ++k) {
        const int32_t offset = static_cast<int32_t>(v & textureRowMask) + (static_cast<int32_t>(u) >> 8);
        int32_t index = offset;
        if (offset < 0) {
            index = offset & (textureBlock - 1);
        } else if (offset >= envTextureBytes) {
            index = offset % envTextureBytes;
        }
        row[k] = texture[index];
        u += du;
        v += dv;
    }
}

// The same where every u of the span is known to lie in 0..uInStorage - 1.
void fillSpanInStorage(uint8_t* row, int32_t length, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                       const EnvTexture& texture) {
    for (int32_t k = 0; k < length; ++k) {
        row[k] = texture[(v & textureRowMask) + (u >> 8)];
        u += du;
        v += dv;
    }
}

// Fills length pixels from row on, starting with the texture position
// (u, v): without a test per pixel when u, u + du, ... u + du * (length - 1),
// unwrapped, all lie in 0..uInStorage - 1.
inline void fillRowSpan(uint8_t* row, int32_t length, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                 const EnvTexture& texture) {
    const int64_t uFirst = static_cast<int32_t>(u);
    const int64_t uLast = uFirst + static_cast<int64_t>(static_cast<int32_t>(du)) * (length - 1);
    if (uFirst >= 0 && uFirst < uInStorage && uLast >= 0 && uLast < uInStorage) {
        fillSpanInStorage(row, length, u, v, du, dv, texture);
    } else {
        fillSpan(row, length, u, v, du, dv, texture);
    }
}

// Fills rows first..last (on the screen) row by row from the tables,
// cutting each row to the screen's columns.
void fillRows(int32_t first, int32_t last, uint32_t du, uint32_t dv, const EnvTexture& texture,
              FrameBuffer& frame) {
    for (int32_t y = first; y <= last; ++y) {
        const EdgeEntry& left = leftEdges[y];
        const int32_t from = std::max(left.x, 0);
        const int32_t to = std::min(rightEdges[y].x, lastColumn);
        if (from > to) {
            continue;
        }
        // Columns left of the screen are stepped over, not drawn.
        const auto skipped = static_cast<uint32_t>(from - left.x);
        fillRowSpan(frame.data() + static_cast<ptrdiff_t>(y) * frameWidth + from, to - from + 1,
                    static_cast<uint32_t>(left.u) + du * skipped, static_cast<uint32_t>(left.v) + dv * skipped, du,
                    dv, texture);
    }
}

// The same for a face whose rows need no cut (see fillEnvMappedTriangle): a
// row from its left entry to its right entry, nothing when that is empty.
void fillRowsUncut(int32_t first, int32_t last, uint32_t du, uint32_t dv, const EnvTexture& texture,
                   FrameBuffer& frame) {
    for (int32_t y = first; y <= last; ++y) {
        const EdgeEntry& left = leftEdges[y];
        fillRowSpan(frame.data() + static_cast<ptrdiff_t>(y) * frameWidth + left.x, rightEdges[y].x - left.x + 1,
                    static_cast<uint32_t>(left.u), static_cast<uint32_t>(left.v), du, dv, texture);
    }
}

}  // namespace

void fillEnvMappedTriangle(std::span<const int32_t> screenX, std::span<const int32_t> screenY,
                           std::span<const int32_t> texU, std::span<const int32_t> texV,
                           std::span<const MeshFace> faces, int faceNumber, const EnvTexture& texture,
                           FrameBuffer& frame) {
    if (faceNumber < 0 || static_cast<size_t>(faceNumber) >= faces.size()) {
        return;
    }
    const MeshFace& face = faces[faceNumber];
    const size_t vertexCount = std::min({screenX.size(), screenY.size(), texU.size(), texV.size()});
    const std::array<int32_t, 4> indices{face.vertexA, face.vertexB, face.vertexC, face.extra};
    std::array<Corner, 4> c{};
    for (size_t k = 0; k < indices.size(); ++k) {
        const auto index = static_cast<uint32_t>(indices[k]);
        if (index >= vertexCount) {
            return;
        }
        c[k] = {screenX[index], screenY[index], texU[index], texV[index]};
    }
    walkEdge(c[0], c[1]);
    walkEdge(c[1], c[2]);
    walkEdge(c[2], c[3]);
    // The edges' rows run from the topmost to the bottommost corner.
    const int32_t top = std::min(std::min(c[0].y, c[1].y), std::min(c[2].y, c[3].y));
    const int32_t bottom = std::max(std::max(c[0].y, c[1].y), std::max(c[2].y, c[3].y));
    if (bottom < 0 || top > lastRow) {
        return;  // no row on the screen
    }
    const int32_t firstRow = std::max(top, 0);
    const int32_t lastFaceRow = std::min(bottom, lastRow);

    // One pair of texture steps, from the middle row, serves every row.
    const int32_t middle = (firstRow + lastFaceRow) >> 1;
    int32_t width = rightEdges[middle].x - leftEdges[middle].x;
    if (width == 0) {
        width = 1;
    }
    const int32_t du = truncatedQuotient(static_cast<int64_t>(rightEdges[middle].u) - leftEdges[middle].u, width);
    const int32_t dv = truncatedQuotient(static_cast<int64_t>(rightEdges[middle].v) - leftEdges[middle].v, width);

    // A closed triangle (extra = A) over more than one row has, on each of
    // its rows, an edge running up and one running down or level: walking
    // round it from the top corner to the bottom one and back covers every
    // row both ways. So every row's entries in both tables come from its own
    // edges, and their columns lie between the leftmost and the rightmost
    // corner (an edge's steps, truncated toward zero, never overshoot its
    // end). When those columns are on the screen, no row needs a cut.
    const int32_t leftmost = std::min(std::min(c[0].x, c[1].x), c[2].x);
    const int32_t rightmost = std::max(std::max(c[0].x, c[1].x), c[2].x);
    const bool uncut = (face.extra == face.vertexA) & (top < bottom) & (leftmost >= 0) & (rightmost <= lastColumn);
    if (uncut) {
        fillRowsUncut(firstRow, lastFaceRow, static_cast<uint32_t>(du), static_cast<uint32_t>(dv), texture, frame);
    } else {
        fillRows(firstRow, lastFaceRow, static_cast<uint32_t>(du), static_cast<uint32_t>(dv), texture, frame);
    }
}
