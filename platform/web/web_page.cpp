// What the page calls: the program's start, the service at every animation
// frame, the keys, and the pictures and sound it asks for outside a run
// (the start prompt, a single still frame, a sound render to compare).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "control/run_sequence.h"
#include "display/screen.h"
#include "display/sine_tables.h"
#include "effects/partone/part_one.h"
#include "effects/parttwo/part_two.h"
#include "effects/parttwo/part_two_frame.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/hardware.h"
#include "platform/music_engine.h"
#include "platform/program.h"
#include "platform/teletype.h"
#include "platform/video.h"
#include "platform/web/web.h"
#include "platform/web/web_frame.h"

namespace {

constexpr const char* promptText = "click or press a key";

FrameBuffer stillPixels{};
WebFrame shownFrame;
std::vector<int16_t> renderedSound;

// The frame part one draws for frameCount when it began at startFrame, by
// part one's own set-up, which uploads its colours; false after the part's
// message.
bool composePartOneStill(uint32_t frameCount, uint32_t startFrame) {
    const PartOneLoad load = loadPartOne(showSpriteFileName);
    if (load.failure != PartOneFailure::none) {
        printPartOneFailure(load);
        return false;
    }
    composePartOneFrame(stillPixels, BackdropBuffer(partOneBuffers.backdrop, backdropBytes),
                        SpriteBuffer(partOneBuffers.sprite, spriteBytes), frameCount,
                        windowStartRow(frameCount, startFrame));
    return true;
}

// The frame part two draws for frameCount.
bool composePartTwoStill(uint32_t frameCount) {
    // Built at start-up in the show; part two's set-up builds sineTable.
    buildRealSineTable();
    PartTwoPictures pictures;
    if (const char* failure = loadPartTwo(pictures)) {
        consoleLine(failure);
        return false;
    }
    auto work = std::make_unique<PartTwoWork>();
    composePartTwoFrame(partTwoMotion(frameCount, frameCount, frameCount), *work, pictures.backdrop,
                        *pictures.texture, stillPixels);
    releasePartTwo(pictures);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    platformStart();
    endProgram(demoMain(argc, argv));
}

extern "C" {

// The program's interrupt, then the picture: the page calls the first
// before it lets the program go on, the second after.
EMSCRIPTEN_KEEPALIVE void webService() {
    webServiceTimer();
}

EMSCRIPTEN_KEEPALIVE void webShow() {
    webPresent();
}

// A byte the keyboard sends: what port 0x60 reads from now on.
EMSCRIPTEN_KEEPALIVE void webKeyboardSend(int scanCode) {
    hardwareKeyboardSend(static_cast<uint8_t>(scanCode));
}

// The code page 437 byte of a typed character, -1 when it has none.
EMSCRIPTEN_KEEPALIVE int webCharacterCode(int unicode) {
    return cp437FromUnicode(static_cast<char32_t>(unicode));
}

// The start prompt in the console font, in the middle of the screen, in the
// default colours; the emulated hardware is left as at program start.
EMSCRIPTEN_KEEPALIVE void webShowPrompt() {
    hardwareSetMode(DisplayMode::graphics);
    teletypeHome();
    const std::string_view text(promptText);
    for (int row = 0; row < teletypeRows / 2; ++row) {
        teletypePutByte('\n');
    }
    for (size_t column = 0; column < (teletypeColumns - text.size()) / 2; ++column) {
        teletypePutByte(' ');
    }
    for (const char byte : text) {
        teletypePutByte(static_cast<uint8_t>(byte));
    }
    showWebFrame(shownFrame, hardwareTakeView(), DisplayMode::graphics, displayMemory);
    hardwareReset();
}

// The still frame of part one (1) or two (2) for frameCount, part one
// having begun at startFrame, from the pictures in the current folder, in
// the colours the part puts into the DAC; shown on the canvas in its band.
// 1 when it is shown; 0 after the part's message, as demo-capture --still.
EMSCRIPTEN_KEEPALIVE int webStill(int part, uint32_t frameCount, uint32_t startFrame) {
    const bool shown = part == 1 ? composePartOneStill(frameCount, startFrame) : composePartTwoStill(frameCount);
    if (shown) {
        std::copy(stillPixels.begin(), stillPixels.end(), displayMemory.begin());
        showWebFrame(shownFrame, hardwareTakeView(), DisplayMode::graphics, displayMemory);
    }
    return shown ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* webStillPixels() {
    return stillPixels.data();
}

// The DAC's colours: red, green and blue of each entry, 0 to 63.
EMSCRIPTEN_KEEPALIVE const uint8_t* webStillPalette() {
    static std::array<uint8_t, 768> dac;
    for (int i = 0; i < 256; ++i) {
        const DacColour colour = hardwareDacEntry(i);
        dac[3 * i] = colour.red;
        dac[3 * i + 1] = colour.green;
        dac[3 * i + 2] = colour.blue;
    }
    return dac.data();
}

// The first sample frames of intern2.xm as the music engine renders them at
// the given rate (interleaved 16-bit stereo, from playback start): the
// sample frames rendered, or -1 with the player's message in the console.
EMSCRIPTEN_KEEPALIVE int webRenderSound(int frames, int rate) {
    renderedSound.clear();
    MusicModule module = nullptr;
    uint32_t handle = 0;
    if (engineInit(rate) != 0 && (module = engineLoadModule("intern2.xm")) != nullptr &&
        (handle = enginePlay(module, 1)) != 0) {
        const size_t wanted = static_cast<size_t>(std::max(frames, 0)) * 2;
        renderedSound.reserve(wanted);
        std::span<const int16_t> audio;
        while (renderedSound.size() < wanted && engineRenderTick(audio)) {
            const size_t take = std::min(audio.size(), wanted - renderedSound.size());
            renderedSound.insert(renderedSound.end(), audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(take));
        }
    }
    const int result = handle != 0 ? static_cast<int>(renderedSound.size() / 2) : -1;
    if (handle == 0) {
        consolePrint("%s\n", engineErrorMessage(engineLastError()));
    }
    engineClose();
    return result;
}

EMSCRIPTEN_KEEPALIVE const int16_t* webRenderedSound() {
    return renderedSound.data();
}

}  // extern "C"
