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

// The way out when a picture cannot be had: the display back to the mode
// the program started in, the message, the sound stopped, exit code 1.
[[noreturn]] void failPartTwo(const char* message, void* backdrop) {
    if (backdrop != nullptr) {
        releaseMemory(backdrop);
    }
    setVideoMode(videoModeStartup);
    consoleLine(message);
    (void)playerClose();  // nothing more to report if it fails
    endProgram(1);
}

}  // namespace

void runPartTwo() {
    buildSineTable();
    auto* backdrop = static_cast<uint8_t*>(allocateMemory(backdropBytes));
    if (backdrop == nullptr) {
        failPartTwo("Faan!!!", nullptr);
    }
    // A smaller picture leaves the rest of the block black, not whatever the
    // heap held.
    std::memset(backdrop, 0, backdropBytes);

    GifScreen screen;
    Palette palette{};
    const int backdropResult = loadGif(backdropFile, screen, palette, backdrop, backdropBytes);
    if (backdropResult == gifNotLoaded) {
        failPartTwo("Faan!!!", backdrop);
    }
    if (backdropResult == gifTooLarge) {
        failPartTwo("plobak.gif: the backdrop picture has more than 65536 pixels", backdrop);
    }
    const int textureResult = loadGif(textureFile, screen, palette, envTexture.data(), envTexture.size());
    if (textureResult == gifNotLoaded) {
        failPartTwo("Faan!", backdrop);
    }
    if (textureResult == gifTooLarge) {
        failPartTwo("plo1.gif: the texture picture has more than 589824 pixels", backdrop);
    }
    if (screen.screenWidth != textureWidth || screen.screenHeight < textureRows) {
        failPartTwo("plo1.gif: the texture picture must be 256 pixels wide with at least 256 rows", backdrop);
    }
    // The texture's colours show the backdrop too.
    uploadPalette(palette);

    const std::span<const uint8_t> backdropPixels(backdrop, backdropBytes);
    for (;;) {
        // Three separate reads: a tick between them moves one angle only.
        const uint32_t swayCount = frameCount.load(std::memory_order_relaxed);
        const uint32_t turnCount = frameCount.load(std::memory_order_relaxed);
        const uint32_t rollCount = frameCount.load(std::memory_order_relaxed);
        composePartTwoFrame(partTwoMotion(swayCount, turnCount, rollCount), partTwoWork, backdropPixels, envTexture,
                            partTwoFrame);
        presentFrame(partTwoFrame);
        pollPlayStatus();
        if (playStatus.position == 0 || escapeHeld()) {
            break;
        }
    }
    releaseMemory(backdrop);
}
