// One frame of part two, as a pure function of the frame counter: the
// motion, the transform, the cull and sort, the backdrop copy and the fills.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "display/screen.h"
#include "effects/parttwo/env_fill.h"

// The working arrays of the frame loop, refilled every frame. Only the first
// 420 (vertex) and 836 (face) entries are used.
inline constexpr int projectedEntries = 4420;
inline constexpr int drawOrderEntries = 4836;

struct PartTwoWork {
    std::array<int32_t, projectedEntries> screenX;
    std::array<int32_t, projectedEntries> screenY;
    std::array<int32_t, projectedEntries> depth;
    std::array<int32_t, projectedEntries> texU;
    std::array<int32_t, projectedEntries> texV;
    std::array<int32_t, drawOrderEntries> drawOrder;
    int32_t visibleCount;
};

struct PartTwoMotion {
    int32_t turnAngle = 0;  // about the vertical axis; also sets the distance
    int32_t rollAngle = 0;  // about the viewing axis
    int32_t dx = 0;         // screen offset, -10 to 9 pixels
    int32_t dy = 0;         // screen offset, -30 to 29 pixels
    int32_t dz = 0;         // distance offset, -20 to 99
};

// The motion from three reads of the frame counter (sway, turn, roll), each
// used for its own angle. Reads sineTable.
PartTwoMotion partTwoMotion(uint32_t swayCount, uint32_t turnCount, uint32_t rollCount);

// Transform, cull and sort into work, then the backdrop (its first 64000
// bytes) into frame and the visible faces over it, farthest first.
void composePartTwoFrame(const PartTwoMotion& motion, PartTwoWork& work, std::span<const uint8_t> backdrop,
                         const EnvTexture& texture, FrameBuffer& frame);
