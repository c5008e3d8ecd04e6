/*
 * Renders one frame of part one or part two outside the show and saves it as an 8-bit indexed PNG.
 * Each entry point runs the part's own load step and composes a single frame for the given frame
 * count into a frame buffer. It then hands the buffer to writeFrame, which copies all 256 entries
 * of the emulated DAC so that the PNG carries the colours in the table at that moment. A failure
 * returns exit code 1 after a message.
 */
#include "platform/capture/capture_still.h"

#include <cstdio>
#include <memory>

#include "display/screen.h"
#include "display/sine_tables.h"
#include "effects/partone/part_one.h"
#include "effects/parttwo/part_two.h"
#include "effects/parttwo/part_two_frame.h"
#include "platform/capture/capture_output.h"
#include "platform/console.h"
#include "platform/hardware.h"

namespace {

// The frame as a PNG, in the colours the part has put into the DAC.
int writeFrame(const FrameBuffer& frame, const std::string& pngPath) {
    DacTable dac{};
    // Read only after composing, so the palette is the DAC as it stands once the part has drawn.
    for (int i = 0; i < 256; ++i) {
        dac[i] = hardwareDacEntry(i);
    }
    const std::string failure = writeIndexedPng(pngPath, frameWidth, frameHeight, frame, dac);
    if (!failure.empty()) {
        (void)std::fprintf(stderr, "demo-capture: %s\n", failure.c_str());
        // The PNG writer's message goes to standard error, unlike the parts' own load messages.
        return 1;
    }
    return 0;
}

}  // namespace

int writePartOneStill(uint32_t frameCount, uint32_t startFrame, const std::string& pngPath) {
    const PartOneLoad load = loadPartOne(showSpriteFileName);
    if (load.failure != PartOneFailure::none) {
        printPartOneFailure(load);
        return 1;
    }
    composePartOneFrame(*partOneBuffers.frame, BackdropBuffer(partOneBuffers.backdrop, backdropBytes),
                        SpriteBuffer(partOneBuffers.sprite, spriteBytes), frameCount,
                        windowStartRow(frameCount, startFrame));
    return writeFrame(*partOneBuffers.frame, pngPath);
}

int writePartTwoStill(uint32_t frameCount, const std::string& pngPath) {
    // Built at start-up in the show; part two's set-up builds sineTable.
    buildRealSineTable();
    PartTwoPictures pictures;
    if (const char* failure = loadPartTwo(pictures)) {
        consoleLine(failure);
        return 1;
    }
    auto work = std::make_unique<PartTwoWork>();
    auto frame = std::make_unique<FrameBuffer>();
    // The same frame count is passed for all three arguments of partTwoMotion.
    composePartTwoFrame(partTwoMotion(frameCount, frameCount, frameCount), *work, pictures.backdrop,
                        *pictures.texture, *frame);
    // The composed frame lives in its own buffer, apart from the pictures, so it is written after
    // they are released.
    releasePartTwo(pictures);
    return writeFrame(*frame, pngPath);
}
