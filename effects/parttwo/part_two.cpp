#include "effects/parttwo/part_two.h"

#include <cstring>
#include <span>

#include "control/frame_clock.h"
#include "display/screen.h"
#include "display/sine_tables.h"
#include "effects/parttwo/part_two_frame.h"
#include "gif/gif_reader.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/music_player.h"
#include "platform/video.h"

namespace {

constexpr const char* backdropFile = "plobak.gif";
constexpr const char* textureFile = "plo1.gif";
constexpr size_t backdropBytes = 65536;
constexpr uint16_t textureWidth = 256;
constexpr uint16_t textureRows = 256;

// Program-wide, static: the texture picture, the frame being composed and
// the frame loop's working arrays.
EnvTexture envTexture;
FrameBuffer partTwoFrame;
PartTwoWork partTwoWork;

// The pictures into the block and the texture: null, or what went wrong.
const char* loadPictures(uint8_t* backdrop) {
    GifScreen screen;
    Palette palette{};
    const int backdropResult = loadGif(backdropFile, screen, palette, backdrop, backdropBytes);
    if (backdropResult == gifNotLoaded) {
        return "Faan!!!";
    }
    if (backdropResult == gifTooLarge) {
        return "plobak.gif: the backdrop picture has more than 65536 pixels";
    }
    const int textureResult = loadGif(textureFile, screen, palette, envTexture.data(), envTexture.size());
    if (textureResult == gifNotLoaded) {
        return "Faan!";
    }
    if (textureResult == gifTooLarge) {
        return "plo1.gif: the texture picture has more than 589824 pixels";
    }
    if (screen.screenWidth != textureWidth || screen.screenHeight < textureRows) {
        return "plo1.gif: the texture picture must be 256 pixels wide with at least 256 rows";
    }
    // The texture's colours show the backdrop too.
    uploadPalette(palette);
    return nullptr;
}

}  // namespace

const char* loadPartTwo(PartTwoPictures& pictures) {
    buildSineTable();
    auto* backdrop = static_cast<uint8_t*>(allocateMemory(backdropBytes));
    if (backdrop == nullptr) {
        return "Faan!!!";
    }
    // A smaller picture leaves the rest of the block black, not whatever the
    // heap held.
    std::memset(backdrop, 0, backdropBytes);
    if (const char* failure = loadPictures(backdrop)) {
        releaseMemory(backdrop);
        return failure;
    }
    pictures = {{backdrop, backdropBytes}, &envTexture};
    return nullptr;
}

void releasePartTwo(PartTwoPictures& pictures) {
    releaseMemory(pictures.backdrop.data());
    pictures = {};
}

void runPartTwo() {
    PartTwoPictures pictures;
    if (const char* failure = loadPartTwo(pictures)) {
        // The display back to the mode the program started in, the message,
        // the sound stopped, exit code 1.
        setVideoMode(videoModeStartup);
        consoleLine(failure);
        (void)playerClose();  // nothing more to report if it fails
        endProgram(1);
    }
    for (;;) {
        // Three separate reads: a tick between them moves one angle only.
        const uint32_t swayCount = frameCount.load(std::memory_order_relaxed);
        const uint32_t turnCount = frameCount.load(std::memory_order_relaxed);
        const uint32_t rollCount = frameCount.load(std::memory_order_relaxed);
        composePartTwoFrame(partTwoMotion(swayCount, turnCount, rollCount), partTwoWork, pictures.backdrop,
                            *pictures.texture, partTwoFrame);
        presentFrame(partTwoFrame);
        pollPlayStatus();
        if (playStatus.position == 0 || escapeHeld()) {
            break;
        }
    }
    releasePartTwo(pictures);
}
