// What the page calls: the program's start, the service at every animation
// frame, the keys, and the pictures and sound it asks for outside a run
// (the start prompt, a single still frame, a sound render to compare).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/run_sequence.h"
#include "display/screen.h"
#include "display/sine_tables.h"
#include "effects/partone/part_one.h"
#include "effects/parttwo/part_two_frame.h"
#include "gif/gif_reader.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/hardware.h"
#include "platform/player_core.h"
#include "platform/teletype.h"
#include "platform/video.h"
#include "platform/web/web.h"
#include "platform/web/web_frame.h"

namespace {

constexpr const char* promptText = "click or press a key";

struct Still {
    FrameBuffer pixels{};
    Palette palette{};  // as loaded: blue, green, red, 0 to 63
    std::string failure;
};

Still still;
WebFrame stillFrame;
std::vector<int16_t> renderedSound;

bool loadPicture(const char* fileName, Palette& palette, std::span<uint8_t> pixels) {
    GifScreen screen;
    if (loadGif(fileName, screen, palette, pixels.data(), pixels.size()) == gifNotLoaded) {
        still.failure = std::string("cannot load ") + fileName;
        return false;
    }
    return true;
}

// The frame part one draws for frameCount t when it began at startFrame.
bool composePartOneStill(uint32_t frameCount, uint32_t startFrame) {
    buildWaveTable();
    // As part one sets up: the sprite's palette is the one shown; the
    // backdrop is filled with 255 before its picture.
    std::vector<uint8_t> sprite(spriteBytes, 0);
    std::vector<uint8_t> backdrop(backdropBytes, backdropFill);
    Palette backdropPalette{};  // loaded, never shown
    if (!loadPicture("klumm2.gif", still.palette, sprite) || !loadPicture(backdropFileName, backdropPalette, backdrop)) {
        return false;
    }
    composePartOneFrame(still.pixels, BackdropBuffer(backdrop.data(), backdropBytes),
                        SpriteBuffer(sprite.data(), spriteBytes), frameCount, windowStartRow(frameCount, startFrame));
    return true;
}

// The frame part two draws for frameCount t.
bool composePartTwoStill(uint32_t frameCount) {
    buildSineTable();
    buildRealSineTable();
    // As part two sets up: the texture's palette (the second load) is shown.
    std::vector<uint8_t> backdrop(65536, 0);
    auto texture = std::make_unique<EnvTexture>();
    texture->fill(0);
    if (!loadPicture("plobak.gif", still.palette, backdrop) || !loadPicture("plo1.gif", still.palette, *texture)) {
        return false;
    }
    auto work = std::make_unique<PartTwoWork>();
    composePartTwoFrame(partTwoMotion(frameCount, frameCount, frameCount), *work, backdrop, *texture, still.pixels);
    return true;
}

// Shows 320x200 pixels with a palette in the band, border colour 0.
void showPicture(const FrameBuffer& pixels, const DacTable& dac) {
    VgaView view;
    view.dac = dac;
    std::copy(pixels.begin(), pixels.end(), displayMemory.begin());
    composeWebFrame(stillFrame, view, true);
    webShowFrame(stillFrame.rgba.data(), webFrameColumns, webFrameRows, 1);
}

}  // namespace

int main(int argc, char** argv) {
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
    const VgaView view = hardwareTakeView();
    composeWebFrame(stillFrame, view, true);
    webShowFrame(stillFrame.rgba.data(), webFrameColumns, webFrameRows, 1);
    hardwareReset();
}

// The still frame of part one (1) or two (2) for frameCount, part one
// having begun at startFrame, from the pictures in the current folder; shown
// on the canvas. Null on success, else the reason.
EMSCRIPTEN_KEEPALIVE const char* webStill(int part, uint32_t frameCount, uint32_t startFrame) {
    still.failure.clear();
    const bool ok = part == 1 ? composePartOneStill(frameCount, startFrame) : composePartTwoStill(frameCount);
    if (!ok) {
        return still.failure.c_str();
    }
    DacTable dac{};
    for (int i = 0; i < 256; ++i) {
        dac[i] = {still.palette[3 * i + 2], still.palette[3 * i + 1], still.palette[3 * i]};
    }
    showPicture(still.pixels, dac);
    return nullptr;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* webStillPixels() {
    return still.pixels.data();
}

EMSCRIPTEN_KEEPALIVE const uint8_t* webStillPalette() {
    return still.palette.data();
}

// The first sample frames of intern2.xm as the player core renders them at
// the given rate (interleaved 16-bit stereo, from playback start): the
// sample frames rendered, or -1 with the player's message in the console.
EMSCRIPTEN_KEEPALIVE int webRenderSound(int frames, int rate) {
    renderedSound.clear();
    MusicModule module = nullptr;
    uint32_t handle = 0;
    if (coreInit(rate) != 0 && (module = coreLoadModule("intern2.xm")) != nullptr &&
        (handle = corePlay(module, 1)) != 0) {
        const size_t wanted = static_cast<size_t>(std::max(frames, 0)) * 2;
        renderedSound.reserve(wanted);
        std::span<const int16_t> audio;
        while (renderedSound.size() < wanted && coreRenderTick(audio)) {
            const size_t take = std::min(audio.size(), wanted - renderedSound.size());
            renderedSound.insert(renderedSound.end(), audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(take));
        }
    }
    const int result = handle != 0 ? static_cast<int>(renderedSound.size() / 2) : -1;
    if (handle == 0) {
        consolePrint("%s\n", coreErrorMessage(coreLastError()));
    }
    coreClose();
    return result;
}

EMSCRIPTEN_KEEPALIVE const int16_t* webRenderedSound() {
    return renderedSound.data();
}

}  // extern "C"
