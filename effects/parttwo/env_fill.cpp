#include "effects/parttwo/env_fill.h"

#include <algorithm>

#include "effects/parttwo/fixed_arith.h"

std::array<EdgeEntry, edgeTableRows> leftEdges{};
std::array<EdgeEntry, edgeTableRows> rightEdges{};

namespace {

constexpr int32_t frameWidth = 320;
constexpr int32_t lastRow = edgeTableRows - 1;
constexpr int32_t lastColumn = frameWidth - 1;
constexpr int32_t textureBlock = 65536;
constexpr uint32_t textureRowMask = 0xFF00;

struct Corners {
    std::span<const int32_t> screenX;
    std::span<const int32_t> screenY;
    std::span<const int32_t> texU;
    std::span<const int32_t> texV;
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

// Steps one edge down the screen into its table; widens the face's row span.
void walkEdge(const Corners& c, int32_t p, int32_t q, int32_t& firstRow, int32_t& lastFaceRow) {
    const bool runsUp = c.screenY[q] < c.screenY[p];
    auto& table = runsUp ? leftEdges : rightEdges;
    const int32_t top = runsUp ? q : p;
    const int32_t bottom = runsUp ? p : q;
    const int32_t yTop = c.screenY[top];
    const int32_t yBottom = c.screenY[bottom];
    firstRow = std::min(firstRow, yTop);
    lastFaceRow = std::max(lastFaceRow, yBottom);

    int64_t dy = static_cast<int64_t>(yBottom) - yTop;
    if (dy == 0) {
        dy = 1;
    }
    const int32_t stepX = edgeStep(c.screenX[top], c.screenX[bottom], dy);
    const int32_t stepU = edgeStep(c.texU[top], c.texU[bottom], dy);
    const int32_t stepV = edgeStep(c.texV[top], c.texV[bottom], dy);
    int32_t x = wrapMul(c.screenX[top], 256);
    int32_t u = wrapMul(c.texU[top], 256);
    int32_t v = wrapMul(c.texV[top], 256);

    // Only rows on the screen are stored; the accumulators jump over the
    // rows above it as if stepped row by row (the sums wrap at 32 bits).
    const int32_t from = std::max(yTop, 0);
    const int32_t to = std::min(yBottom, lastRow);
    if (from > to) {
        return;
    }
    const auto skipped = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(from) - yTop));
    x = wrapAdd(x, wrapMul(stepX, skipped));
    u = wrapAdd(u, wrapMul(stepU, skipped));
    v = wrapAdd(v, wrapMul(stepV, skipped));
    for (int32_t y = from; y <= to; ++y) {
        table[y] = {x >> 8, u, v};
        x = wrapAdd(x, stepX);
        u = wrapAdd(u, stepU);
        v = wrapAdd(v, stepV);
    }
}

// Fills columns [from, from + length) of one frame row, starting with the
// texture position (u, v) at column from.
void fillSpan(uint8_t* row, int32_t length, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
              const EnvTexture& texture) {
    const int64_t uLast = static_cast<int64_t>(static_cast<int32_t>(u)) +
                          static_cast<int64_t>(static_cast<int32_t>(du)) * (length - 1);
    const int64_t uLow = std::min<int64_t>(static_cast<int32_t>(u), uLast);
    const int64_t uHigh = std::max<int64_t>(static_cast<int32_t>(u), uLast);
    const bool inStorage = uLow >= 0 && uHigh <= INT32_MAX &&
                           (uHigh >> 8) + static_cast<int64_t>(textureRowMask) < envTextureBytes;
    if (inStorage) {
        // Every offset of the span lies in the storage: no test per pixel.
        for (int32_t k = 0; k < length; ++k) {
            row[k] = texture[(v & textureRowMask) + (static_cast<uint32_t>(static_cast<int32_t>(u) >> 8))];
            u += du;
            v += dv;
        }
        return;
    }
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
    for (const int32_t index : {face.vertexA, face.vertexB, face.vertexC, face.extra}) {
        if (static_cast<uint32_t>(index) >= vertexCount) {
            return;
        }
    }
    const Corners corners{screenX, screenY, texU, texV};
    int32_t firstRow = INT32_MAX;
    int32_t lastFaceRow = INT32_MIN;
    walkEdge(corners, face.vertexA, face.vertexB, firstRow, lastFaceRow);
    walkEdge(corners, face.vertexB, face.vertexC, firstRow, lastFaceRow);
    walkEdge(corners, face.vertexC, face.extra, firstRow, lastFaceRow);
    if (lastFaceRow < 0 || firstRow > lastRow) {
        return;  // no row on the screen
    }
    firstRow = std::max(firstRow, 0);
    lastFaceRow = std::min(lastFaceRow, lastRow);

    // One pair of texture steps, from the middle row, serves every row.
    const int32_t middle = (firstRow + lastFaceRow) >> 1;
    int32_t width = rightEdges[middle].x - leftEdges[middle].x;
    if (width == 0) {
        width = 1;
    }
    const int32_t du = truncatedQuotient(static_cast<int64_t>(rightEdges[middle].u) - leftEdges[middle].u, width);
    const int32_t dv = truncatedQuotient(static_cast<int64_t>(rightEdges[middle].v) - leftEdges[middle].v, width);

    for (int32_t y = firstRow; y <= lastFaceRow; ++y) {
        const EdgeEntry& left = leftEdges[y];
        const int32_t from = std::max(left.x, 0);
        const int32_t to = std::min(rightEdges[y].x, lastColumn);
        if (from > to) {
            continue;
        }
        // Columns left of the screen are stepped over, not drawn.
        const auto skipped = static_cast<uint32_t>(from - left.x);
        const uint32_t u = static_cast<uint32_t>(left.u) + static_cast<uint32_t>(du) * skipped;
        const uint32_t v = static_cast<uint32_t>(left.v) + static_cast<uint32_t>(dv) * skipped;
        fillSpan(frame.data() + static_cast<size_t>(y) * frameWidth + from, to - from + 1, u, v,
                 static_cast<uint32_t>(du), static_cast<uint32_t>(dv), texture);
    }
}
