#include "effects/parttwo/cull_sort.h"

#include <algorithm>
#include <array>

#include "effects/parttwo/fixed_arith.h"

namespace {

constexpr int32_t depthBias = 1000;
constexpr int sortBits = 11;

using Scratch = std::array<int32_t, maxSortedFaces>;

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

    Scratch keys;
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
        if (t < 0) {
            drawOrder[n] = static_cast<int32_t>(f);
            keys[n] = wrapAdd(wrapAdd(wrapAdd(depth[i0], depth[i1]), depth[i2]), depthBias);
            ++n;
        }
    }
    visibleCount = n;

    // One bit per pass, lowest first; each pass writes the set-bit group
    // back first, then the clear-bit group, each in the order its pairs came.
    Scratch setKeys;
    Scratch setFaces;
    Scratch clearKeys;
    Scratch clearFaces;
    int32_t* order = drawOrder.data();
    for (int bit = 0; bit < sortBits; ++bit) {
        const int32_t mask = int32_t{1} << bit;
        int32_t setCount = 0;
        int32_t clearCount = 0;
        for (int32_t k = 0; k < n; ++k) {
            // Both groups take the pair; only one count moves on. No branch
            // on the key, so random bits cost nothing extra.
            const int32_t key = keys[k];
            const int32_t face = order[k];
            setKeys[setCount] = key;
            setFaces[setCount] = face;
            clearKeys[clearCount] = key;
            clearFaces[clearCount] = face;
            const int32_t isSet = (key & mask) != 0 ? 1 : 0;
            setCount += isSet;
            clearCount += 1 - isSet;
        }
        std::copy_n(setKeys.data(), setCount, keys.data());
        std::copy_n(setFaces.data(), setCount, order);
        std::copy_n(clearKeys.data(), clearCount, keys.data() + setCount);
        std::copy_n(clearFaces.data(), clearCount, order + setCount);
    }
}
