#include <cstring>
#include <new>

#include "control/frame_clock.h"
#include "display/screen.h"
#include "display/sine_tables.h"
#include "effects/partone/part_one.h"
#include "gif/gif_reader.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/music_player.h"
#include "platform/video.h"

PartOneBuffers partOneBuffers;

namespace {

// Before part one ends the program: the sound stops and the display goes
// back to the mode of program start, so that the message can be read.
void leaveShow() {
    (void)playerClose();
    setVideoMode(videoModeStartup);
}

// A picture larger than its buffer keeps what fits: that covers every byte
// part one ever shows, so only a picture that cannot be read at all fails.
bool loadPicture(const char* fileName, Palette& palette, uint8_t* pixels, std::size_t capacity) {
    GifScreen screen;
    return loadGif(fileName, screen, palette, pixels, capacity) != gifNotLoaded;
}

}  // namespace

PartOneLoad loadPartOne(const char* spriteFileName) {
    buildWaveTable();
    void* frame = allocateMemory(sizeof(FrameBuffer));
    if (frame == nullptr) {
        return {PartOneFailure::noMemory};
    }
    partOneBuffers.frame = new (frame) FrameBuffer;
    partOneBuffers.sprite = static_cast<uint8_t*>(allocateMemory(spriteBytes));
    if (partOneBuffers.sprite == nullptr) {
        return {PartOneFailure::noMemory};
    }
    partOneBuffers.backdrop = static_cast<uint8_t*>(allocateMemory(backdropBytes));
    if (partOneBuffers.backdrop == nullptr) {
        return {PartOneFailure::noMemory};
    }

    Palette palette{};
    std::memset(partOneBuffers.sprite, 0, spriteBytes);
    if (!loadPicture(spriteFileName, palette, partOneBuffers.sprite, spriteBytes)) {
        return {PartOneFailure::pictureUnreadable, spriteFileName};
    }
    uploadPalette(palette);
    // The backdrop is shown through the sprite's colours; its own palette is
    // read but never uploaded.
    std::memset(partOneBuffers.backdrop, backdropFill, backdropBytes);
    if (!loadPicture(backdropFileName, palette, partOneBuffers.backdrop, backdropBytes)) {
        return {PartOneFailure::pictureUnreadable, backdropFileName};
    }
    return {};
}

void printPartOneFailure(const PartOneLoad& load) {
    if (load.failure == PartOneFailure::noMemory) {
        consolePrint("Minnes al. fel\n");
    } else if (load.failure == PartOneFailure::pictureUnreadable) {
        consolePrint("Kan inte l\x84sa %s\n", load.picture);
    }
}

void runPartOne(const char* spriteFileName) {
    const PartOneLoad load = loadPartOne(spriteFileName);
    if (load.failure != PartOneFailure::none) {
        leaveShow();
        printPartOneFailure(load);
        endProgram(1);
    }

    pollPlayStatus();
    const uint32_t startFrame = frameCount.load(std::memory_order_relaxed);
    if (playStatus.position == partOneEndPosition) {
        return;
    }
    const SpriteBuffer sprite(partOneBuffers.sprite, spriteBytes);
    const BackdropBuffer backdrop(partOneBuffers.backdrop, backdropBytes);
    for (;;) {
        if (escapeHeld()) {
            return;
        }
        // The phase and the scroll row are read apart, as the clock may tick
        // in between.
        const uint32_t t = frameCount.load(std::memory_order_relaxed);
        const uint32_t windowRow = windowStartRow(frameCount.load(std::memory_order_relaxed), startFrame);
        composePartOneFrame(*partOneBuffers.frame, backdrop, sprite, t, windowRow);
        presentFrame(*partOneBuffers.frame);
        pollPlayStatus();
        if (playStatus.position == partOneEndPosition) {
            return;
        }
    }
}
