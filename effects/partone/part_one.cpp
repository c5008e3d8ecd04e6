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

namespace {

// Before part one ends the program: the sound stops and the display goes
// back to the mode of program start, so that the message can be read.
void leaveShow() {
    (void)playerClose();
    setVideoMode(videoModeStartup);
}

void* takeMemory(std::size_t bytes) {
    void* block = allocateMemory(bytes);
    if (block == nullptr) {
        leaveShow();
        consolePrint("Minnes al. fel\n");
        endProgram(1);
    }
    return block;
}

// A picture larger than its buffer keeps what fits: that covers every byte
// part one ever shows, so only a picture that cannot be read at all ends the
// program.
void loadPicture(const char* fileName, GifScreen& screen, Palette& palette, uint8_t* pixels,
                 std::size_t capacity) {
    if (loadGif(fileName, screen, palette, pixels, capacity) == gifNotLoaded) {
        leaveShow();
        consolePrint("Kan inte l\x84sa %s\n", fileName);
        endProgram(1);
    }
}

}  // namespace

void runPartOne(const char* spriteFileName) {
    buildWaveTable();
    // The three buffers live until the program ends.
    auto* frame = new (takeMemory(sizeof(FrameBuffer))) FrameBuffer;
    auto* sprite = static_cast<uint8_t*>(takeMemory(spriteBytes));
    auto* backdrop = static_cast<uint8_t*>(takeMemory(backdropBytes));

    GifScreen screen;
    Palette palette{};
    std::memset(sprite, 0, spriteBytes);
    loadPicture(spriteFileName, screen, palette, sprite, spriteBytes);
    uploadPalette(palette);
    // The backdrop is shown through the sprite's colours; its own palette is
    // read but never uploaded.
    std::memset(backdrop, backdropFill, backdropBytes);
    loadPicture(backdropFileName, screen, palette, backdrop, backdropBytes);

    pollPlayStatus();
    const uint32_t startFrame = frameCount.load(std::memory_order_relaxed);
    if (playStatus.position == partOneEndPosition) {
        return;
    }
    const SpriteBuffer spriteView(sprite, spriteBytes);
    const BackdropBuffer backdropView(backdrop, backdropBytes);
    for (;;) {
        if (escapeHeld()) {
            return;
        }
        // The phase and the scroll row are read apart, as the clock may tick
        // in between.
        const uint32_t t = frameCount.load(std::memory_order_relaxed);
        const uint32_t windowRow = windowStartRow(frameCount.load(std::memory_order_relaxed), startFrame);
        composePartOneFrame(*frame, backdropView, spriteView, t, windowRow);
        presentFrame(*frame);
        pollPlayStatus();
        if (playStatus.position == partOneEndPosition) {
            return;
        }
    }
}
