#include "platform/capture/capture_still.h"

#include <memory>
#include <vector>

#include "display/screen.h"
#include "display/sine_tables.h"
#include "effects/partone/part_one.h"
#include "effects/parttwo/part_two_frame.h"
#include "gif/gif_reader.h"
#include "platform/capture/capture_output.h"
#include "platform/hardware.h"

namespace {

// The colours a Palette sets in the DAC.
DacTable dacFromPalette(const Palette& palette) {
    DacTable dac{};
    for (int i = 0; i < 256; ++i) {
        dac[i] = {palette[3 * i + 2], palette[3 * i + 1], palette[3 * i]};
    }
    return dac;
}

std::string load(const char* fileName, Palette& palette, std::span<uint8_t> pixels) {
    GifScreen screen;
    if (loadGif(fileName, screen, palette, pixels.data(), pixels.size()) == gifNotLoaded) {
        return std::string("cannot load ") + fileName;
    }
    return {};
}

std::string writeFrame(const FrameBuffer& frame, const Palette& palette, const std::string& pngPath) {
    return writeIndexedPng(pngPath, 320, 200, frame, dacFromPalette(palette));
}

}  // namespace

std::string writePartOneStill(uint32_t frameCount, uint32_t startFrame, const std::string& pngPath) {
    buildWaveTable();
    // As part one sets up: the sprite's palette is the one shown; the
    // backdrop is filled with 255 before its picture.
    std::vector<uint8_t> sprite(spriteBytes, 0);
    std::vector<uint8_t> backdrop(backdropBytes, backdropFill);
    Palette palette{};
    std::string failure = load("klumm2.gif", palette, sprite);
    if (failure.empty()) {
        Palette backdropPalette{};  // loaded, never shown
        failure = load(backdropFileName, backdropPalette, backdrop);
    }
    if (!failure.empty()) {
        return failure;
    }
    auto frame = std::make_unique<FrameBuffer>();
    composePartOneFrame(*frame, BackdropBuffer(backdrop.data(), backdropBytes), SpriteBuffer(sprite.data(), spriteBytes),
                        frameCount, windowStartRow(frameCount, startFrame));
    return writeFrame(*frame, palette, pngPath);
}

std::string writePartTwoStill(uint32_t frameCount, const std::string& pngPath) {
    buildSineTable();
    buildRealSineTable();
    // As part two sets up: the texture's palette (the second load) is shown.
    std::vector<uint8_t> backdrop(65536, 0);
    auto texture = std::make_unique<EnvTexture>();
    texture->fill(0);
    Palette palette{};
    std::string failure = load("plobak.gif", palette, backdrop);
    if (failure.empty()) {
        failure = load("plo1.gif", palette, *texture);
    }
    if (!failure.empty()) {
        return failure;
    }
    auto work = std::make_unique<PartTwoWork>();
    auto frame = std::make_unique<FrameBuffer>();
    composePartTwoFrame(partTwoMotion(frameCount, frameCount, frameCount), *work, backdrop, *texture, *frame);
    return writeFrame(*frame, palette, pngPath);
}
