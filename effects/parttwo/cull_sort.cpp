#include "effects/parttwo/cull_sort.h"

#include <algorithm>
#include <array>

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

    // Each kept face travels through the sort as one word: the key's low 11
    // bits (all the order depends on) above the face number (below 4096).
    Scratch pairs;
    int32_t n = 0;
    for (size_t f = 0; f < faceCount; ++f) {
        const auto i0 = static_cast<uint32_t>(faces[f].vertexA);
        const auto i1 = static_cast<uint32_t>(faces[f].vertexB);
        const auto i2 = static_cast<uint32_t>(faces[f].vertexC);
        if (std::max(std::max(i0, i1), i2) >= vertexCount) {
            continue;  // a corner that does not exist (negative numbers included)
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
    if (n == 0) {
        return;
    }

    // The eleven one-bit passes, each putting the set-bit group first and
    // keeping the order within both groups, amount to a stable sort by the
    // key's low 11 bits, largest first. One counting pass gives that same
    // order: a pair goes after every pair with a larger key and after the
    // pairs with its own key that came before it. Only the keys that occur
    // (between the smallest and the largest) are counted.
    uint32_t lowKey = keyMask;
    uint32_t highKey = 0;
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t key = pairs[k] >> faceBits;
        lowKey = std::min(lowKey, key);
        highKey = std::max(highKey, key);
    }
    std::array<int32_t, keyMask + 1> next;  // per key: where its next pair goes
    std::fill(next.begin() + lowKey, next.begin() + highKey + 1, 0);
    for (int32_t k = 0; k < n; ++k) {
        ++next[pairs[k] >> faceBits];
    }
    int32_t at = 0;
    for (uint32_t key = highKey + 1; key-- > lowKey;) {
        const int32_t keyCount = next[key];
        next[key] = at;
        at += keyCount;
    }
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t pair = pairs[k];
        drawOrder[next[pair >> faceBits]++] = static_cast<int32_t>(pair & faceMask);
    }
}
