// One frame of part one (backdrop window, 250 lines, frame copy to the
// display) beside the two 64000-byte copies alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/screen.h"
#include "display/sine_tables.h"
#include "effects/partone/part_one.h"
#include "platform/test/test_platform.h"

namespace {

struct Buffers {
    std::vector<uint8_t> backdrop = std::vector<uint8_t>(backdropBytes);
    std::vector<uint8_t> sprite = std::vector<uint8_t>(spriteBytes);
    std::unique_ptr<FrameBuffer> frame = std::make_unique<FrameBuffer>();

    Buffers() {
        for (size_t b = 0; b < backdropBytes; ++b) {
            backdrop[b] = static_cast<uint8_t>(b * 7 + b / 320);
        }
        for (size_t b = 0; b < spriteBytes; ++b) {
            sprite[b] = static_cast<uint8_t>(b / 100 + b % 100);
        }
    }
};

// The frame clock as in the show: the phase advances by one and the window
// by one row every four frames, so each frame copies a fresh window.
void BM_PartOneFrame(benchmark::State& state) {
    buildWaveTable();
    Buffers buffers;
    const BackdropBuffer backdrop(buffers.backdrop.data(), backdropBytes);
    const SpriteBuffer sprite(buffers.sprite.data(), spriteBytes);
    uint32_t frameNumber = 0;
    for (auto _ : state) {
        composePartOneFrame(*buffers.frame, backdrop, sprite, frameNumber, windowStartRow(frameNumber, 0));
        presentFrame(*buffers.frame);
        testEvents.clear();
        frameNumber = (frameNumber + 1) % 10000;
    }
}
BENCHMARK(BM_PartOneFrame);

void BM_TwoFrameCopies(benchmark::State& state) {
    Buffers buffers;
    uint32_t frameNumber = 0;
    for (auto _ : state) {
        std::memcpy(buffers.frame->data(), buffers.backdrop.data() + windowStartRow(frameNumber, 0) * 320,
                    buffers.frame->size());
        presentFrame(*buffers.frame);
        testEvents.clear();
        frameNumber = (frameNumber + 1) % 10000;
    }
}
BENCHMARK(BM_TwoFrameCopies);

}  // namespace
