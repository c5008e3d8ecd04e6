// What the page offers the web version's measurements (bench/web_figures.js):
// where the music's W 42 rows start, and the cost of a part-two frame and of
// a presentation, timed on the page's clock.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "display/sine_tables.h"
#include "effects/parttwo/part_two.h"
#include "effects/parttwo/part_two_frame.h"
#include "platform/hardware.h"
#include "platform/music_engine.h"
#include "platform/video.h"
#include "platform/web/web_frame.h"

namespace {

constexpr uint32_t flashValue = 0x42;
constexpr uint32_t motionCycle = 1024;

std::vector<uint32_t> syncFrames;
uint64_t tickStart = 0;

// W 42 in several channels of one row is one flash.
void recordSyncFrame(uint32_t value, uint32_t /*position*/, uint32_t /*row*/) {
    if (value == flashValue && (syncFrames.empty() || syncFrames.back() != tickStart)) {
        syncFrames.push_back(static_cast<uint32_t>(tickStart));
    }
}

}  // namespace

extern "C" {

// The sample frames, at the rate, at which the W 42 rows of the first
// seconds of intern2.xm start; their count, or -1.
EMSCRIPTEN_KEEPALIVE int webSyncFrames(int seconds, int rate) {
    syncFrames.clear();
    MusicModule module = nullptr;
    uint32_t handle = 0;
    if (engineInit(rate) != 0 && (module = engineLoadModule("intern2.xm")) != nullptr &&
        (handle = enginePlay(module, 1)) != 0) {
        (void)engineSetSyncCallback(handle, recordSyncFrame);
        const auto end = static_cast<uint64_t>(seconds) * static_cast<uint64_t>(rate);
        std::span<const int16_t> audio;
        while (engineRenderedFrames() < end) {
            tickStart = engineRenderedFrames();
            if (!engineRenderTick(audio)) {
                break;
            }
            engineHear(tickStart + 1);
        }
    }
    engineClose();
    return handle != 0 ? static_cast<int>(syncFrames.size()) : -1;
}

EMSCRIPTEN_KEEPALIVE const uint32_t* webSyncFrameData() {
    return syncFrames.data();
}

// Milliseconds for the given number of part-two frames (motion, transform,
// cull and sort, backdrop, fills, and the copy to the display memory),
// frameCount going round the motion's cycle; -1 without the pictures.
EMSCRIPTEN_KEEPALIVE double webTimePartTwoFrames(int frames) {
    buildRealSineTable();
    PartTwoPictures pictures;
    if (loadPartTwo(pictures) != nullptr) {
        return -1;
    }
    auto work = std::make_unique<PartTwoWork>();
    auto frame = std::make_unique<FrameBuffer>();
    const double start = emscripten_get_now();
    for (int n = 0; n < frames; ++n) {
        const auto count = static_cast<uint32_t>(n) % motionCycle;
        composePartTwoFrame(partTwoMotion(count, count, count), *work, pictures.backdrop, *pictures.texture, *frame);
        std::memcpy(displayMemory.data(), frame->data(), frame->size());
    }
    const double elapsed = emscripten_get_now() - start;
    releasePartTwo(pictures);
    return elapsed;
}

// Milliseconds for the given number of presentations of the display memory
// in mode 13h: the native frame, its colours, the canvas and the look.
EMSCRIPTEN_KEEPALIVE double webTimePresentations(int frames) {
    static WebFrame frame;
    const double start = emscripten_get_now();
    for (int n = 0; n < frames; ++n) {
        showWebFrame(frame, hardwareTakeView(), DisplayMode::graphics, displayMemory);
    }
    return emscripten_get_now() - start;
}

}  // extern "C"
