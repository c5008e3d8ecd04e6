/*
 * Builds one frame of part two from three frame-counter readings: partTwoMotion turns them into
 * angles and offsets, then composePartTwoFrame transforms the mesh into work, culls and
 * depth-sorts the faces, lays the backdrop down and fills the visible faces over it. Everything in
 * work is overwritten each call, so a frame depends only on its motion and pictures.
 */
#include "effects/parttwo/part_two_frame.h"

#include <algorithm>

#include "display/sine_tables.h"
#include "effects/parttwo/cull_sort.h"
#include "effects/parttwo/mesh.h"
#include "effects/parttwo/transform.h"

namespace {

constexpr uint32_t angleMask = 1023;
constexpr int32_t cosineOffset = 256;
constexpr int32_t horizontalAmplitude = 10;
constexpr int32_t verticalAmplitude = 30;

}  // namespace

PartTwoMotion partTwoMotion(uint32_t swayCount, uint32_t turnCount, uint32_t rollCount) {
    const auto sway = static_cast<int32_t>(swayCount & angleMask);
    // The turn runs at twice the counter's rate; doubling before masking stays consistent when the
    // count wraps, since 2^32 is a multiple of 1024: count 600 gives 1200 & 1023 = 176.
    const auto turn = static_cast<int32_t>((2 * turnCount) & angleMask);
    const auto roll = static_cast<int32_t>(rollCount & angleMask);
    // The shifts floor: sineTable holds 14 fraction bits.
    return {turn, roll, (horizontalAmplitude * sineTable[sway]) >> 14,
            (verticalAmplitude * sineTable[sway + cosineOffset]) >> 14,
            ((sineTable[turn + cosineOffset] * 60) >> 14) + 40};
}

void composePartTwoFrame(const PartTwoMotion& motion, PartTwoWork& work, std::span<const uint8_t> backdrop,
                         const EnvTexture& texture, FrameBuffer& frame) {
    const ProjectedVertices projected{work.screenX, work.screenY, work.depth, work.texU, work.texV};
    transformMesh(motion.turnAngle, motion.rollAngle, motion.turnAngle, motion.rollAngle, meshVertices, meshNormals,
                  projected, meshVertexCount, motion.dx, motion.dy, motion.dz);
    cullAndSortFaces(meshFaces, work.screenX, work.screenY, work.depth, work.drawOrder, meshFaceCount,
                     work.visibleCount);
    // The backdrop goes down first because the fills paint over it in drawOrder; the copy takes
    // only as many bytes as the smaller of the two holds.
    std::copy_n(backdrop.begin(), std::min(backdrop.size(), frame.size()), frame.begin());
    for (int32_t i = 0; i < work.visibleCount; ++i) {
        fillEnvMappedTriangle(work.screenX, work.screenY, work.texU, work.texV, meshFaces, work.drawOrder[i],
                              texture, frame);
    }
}
