// Fuzz target of module loading as the player takes a module: any file, from
// memory, through the W scan and the hand-over to libxmp, and when it loads,
// its first ticks played with their status and sync calls. Nothing may read
// or write outside a buffer or leak; a module that loads plays, and its
// status and sync calls stay in range.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/music_engine.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// A low rate keeps each tick's mixing cheap; the ticks are what is tested.
constexpr int mixingRate = 8000;
constexpr int ticksPlayed = 32;

uint32_t syncCalls = 0;

void countSync(uint32_t value, uint32_t /*position*/, uint32_t /*row*/) {
    require(value <= 0xFF);
    ++syncCalls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = engineInit(mixingRate) == 1;
    require(initialised);
    const MusicModule module = engineLoadModuleFromMemory("fuzz.xm", std::span<const uint8_t>(data, size));
    if (module == nullptr) {
        require(engineLastError() != playerErrorNone);
        return 0;
    }
    const uint32_t handle = enginePlay(module, 1);
    require(handle != 0);
    require(engineSetSyncCallback(handle, countSync) == 1);
    syncCalls = 0;
    std::span<const int16_t> audio;
    int ticks = 0;
    while (ticks < ticksPlayed && engineRenderTick(audio)) {
        require(audio.size() % 2 == 0);
        engineHear(engineRenderedFrames());
        ++ticks;
    }
    PlayStatus status;
    require(engineGetStatus(handle, &status) == 1);
    require(status.syncInfo >= -1 && status.syncInfo <= 0xFF);
    require(syncCalls == 0 || status.syncInfo >= 0);
    require(engineStop(handle) == 1);
    require(engineFreeModule(module) == 1);
    require(!enginePlaying());
    return 0;
}
