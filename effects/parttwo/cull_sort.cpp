#include "effects/parttwo/cull_sort.h"

#include <algorithm>
#include <array>
#include <utility>

#include "effects/parttwo/fixed_arith.h"

namespace {

constexpr int32_t depthBias = 1000;
constexpr int sortBits = 11;
constexpr int32_t keyMask = (1 << sortBits) - 1;
constexpr int faceBits = 12;
constexpr uint32_t faceMask = (1u << faceBits) - 1;
static_assert(maxSortedFaces <= (1 << faceBits) && faceBits + sortBits <= 32);

using Scratch = std::array<uint32_t, maxSortedFaces>;

}  // namespace

void cullAndSortFaces(std::span<const MeshFace> faces, std::span<const int32_t> screenX,
                      std::span<const int32_t> screenY, std::span<const int32_t> depth,
                      std::span<int32_t> drawOrder, int count, int32_t& visibleCount) {
    const size_t faceCount = count <= 0 ? 0 : std::min(static_cast<size_t>(count), faces.size());
    if (faceCount > static_cast<size_t>(maxSortedFaces) || faceCount > drawOrder.size()) {
        visibleCount = 0;
        return;
    }
    const size_t vertexCount = std::min({screenX.size(), screenY.size(), depth.size()});
    const auto inRange = [vertexCount](int32_t index) { return static_cast<uint32_t>(index) < vertexCount; };

    // Each kept face travels through the sort as one word: the key's low 11
    // bits (all the sort looks at) above the face number (below 4096).
    Scratch pairs;
    int32_t n = 0;
    for (size_t f = 0; f < faceCount; ++f) {
        const int32_t i0 = faces[f].vertexA;
        const int32_t i1 = faces[f].vertexB;
        const int32_t i2 = faces[f].vertexC;
        if (!inRange(i0) || !inRange(i1) || !inRange(i2)) {
            continue;
        }
        const int32_t x0 = screenX[i0];
        const int32_t y0 = screenY[i0];
        const int32_t t = wrapSub(wrapMul(wrapSub(screenY[i1], y0), wrapSub(screenX[i2], x0)),
                                  wrapMul(wrapSub(screenX[i1], x0), wrapSub(screenY[i2], y0)));
        // Written always, kept only when clockwise (t < 0): no branch on
        // which way a face happens to turn. n stays below faceCount here.
        const int32_t key = wrapAdd(wrapAdd(wrapAdd(depth[i0], depth[i1]), depth[i2]), depthBias);
        pairs[n] = static_cast<uint32_t>(key & keyMask) << faceBits | static_cast<uint32_t>(f);
        n += static_cast<int32_t>(static_cast<uint32_t>(t) >> 31);
    }
    visibleCount = n;

    // How many pairs have each bit set does not depend on their order:
    // counted once, it tells every pass where its clear-bit group begins.
    std::array<int32_t, sortBits> setCounts{};
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t key = pairs[k] >> faceBits;
        for (int bit = 0; bit < sortBits; ++bit) {
            setCounts[bit] += static_cast<int32_t>((key >> bit) & 1u);
        }
    }

    // One bit per pass, lowest first: the pairs whose key has the bit set go
    // first, then the others, each group in the order its pairs came.
    Scratch other;
    uint32_t* from = pairs.data();
    uint32_t* to = other.data();
    for (int bit = 0; bit < sortBits; ++bit) {
        const int shift = faceBits + bit;
        int32_t setAt = 0;
        int32_t clearAt = setCounts[bit];
        for (int32_t k = 0; k < n; ++k) {
            // No branch on the key: random bits cost nothing extra.
            const uint32_t pair = from[k];
            const auto isSet = static_cast<int32_t>((pair >> shift) & 1u);
            to[clearAt ^ ((setAt ^ clearAt) & -isSet)] = pair;  // setAt when set, else clearAt
            setAt += isSet;
            clearAt += 1 - isSet;
        }
        std::swap(from, to);
    }
    for (int32_t k = 0; k < n; ++k) {
        drawOrder[k] = static_cast<int32_t>(from[k] & faceMask);
    }
}
