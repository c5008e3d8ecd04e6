// The web music player: the music engine driven by the page, on its one
// thread. Each time the page gets control it calls webServiceTimer, the
// program's "interrupt": the music routine runs (the ticks heard by now
// deliver their status and sync calls; libxmp renders the ticks that keep
// Web Audio webLeadFrames display frames ahead), then one frame tick for
// every deadline passed. The deadlines fall 1000/frameRate ms apart on the
// show's clock: the audio clock (what is heard) while sound plays, the
// page's clock without sound.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/console.h"
#include "platform/hardware.h"
#include "platform/music_player.h"
#include "platform/music_engine.h"
#include "platform/web/web.h"

namespace {

// Display frames of audio (about 200 ms) kept scheduled ahead of what the
// audio output has taken: the page gets control about every 17 ms, and a
// slow frame, or a part loading its pictures, must not starve the sound.
constexpr uint32_t webLeadFrames = 14;
constexpr int webDefaultMixingRate = 44100;
// A later service than this skips the missed frames instead of running them
// all at once (the page was hidden or the machine suspended).
constexpr double maxCatchUpMs = 250;

struct WebSound {
    bool sound = false;  // the page's audio runs; else "No sound"
    int soundProblem = 0;  // why not: 0 no Web Audio, -1 it did not start
    bool initialised = false;

    // The frame schedule: deadline k falls k periods after start.
    double scheduleStartMs = 0;
    uint64_t scheduleFrame = 0;
    uint32_t scheduleRate = vgaRefreshMilliHz;  // milli-Hz
    TimerCallback immediateRetrace = nullptr;
    TimerCallback inRetrace = nullptr;

    double playStartMs = 0;  // without sound, the music is heard by the clock
    std::vector<int16_t> batch;  // the ticks rendered in one service
    size_t batchSamples = 0;
};

WebSound web;

double clockMs() {
    return web.sound ? webAudioClockMs() : webPageClockMs();
}

double deadlineMs(uint64_t frame) {
    return web.scheduleStartMs + static_cast<double>(frame) * 1000000.0 / web.scheduleRate;
}

// Sample frames of the music heard so far.
uint64_t heardFrames(double now) {
    const uint64_t rendered = engineRenderedFrames();
    double heard = 0;
    if (web.sound) {
        heard = webAudioHeardFrames();
    } else if (now > web.playStartMs) {
        heard = (now - web.playStartMs) * engineMixingRate() / 1000.0;
    }
    return std::min(rendered, static_cast<uint64_t>(std::max(heard, 0.0)));
}

uint64_t leadFrames() {
    return static_cast<uint64_t>(engineMixingRate()) * webLeadFrames * 1000 / web.scheduleRate;
}

void flushBatch() {
    if (web.batchSamples > 0 && web.sound) {
        webAudioPlay(web.batch.data(), static_cast<int>(web.batchSamples / 2));
    }
    web.batchSamples = 0;
}

// The music routine: deliver what has been heard, then keep the sound ahead.
void musicRoutine(double now) {
    if (!enginePlaying()) {
        return;
    }
    engineHear(heardFrames(now));
    const uint64_t lead = leadFrames();
    std::span<const int16_t> audio;
    for (;;) {
        const uint64_t rendered = engineRenderedFrames();
        const uint64_t ahead = web.sound ? static_cast<uint64_t>(std::max(webAudioQueuedFrames(), 0.0)) +
                                               web.batchSamples / 2
                                         : rendered - heardFrames(now);
        if (ahead >= lead || !engineRenderTick(audio)) {
            break;
        }
        if (web.batchSamples + audio.size() > web.batch.size()) {
            flushBatch();
        }
        const size_t samples = std::min(audio.size(), web.batch.size());
        std::copy_n(audio.begin(), samples, web.batch.begin() + static_cast<std::ptrdiff_t>(web.batchSamples));
        web.batchSamples += samples;
    }
    flushBatch();
}

void frameTicks() {
    engineTimerTick();
    if (web.immediateRetrace != nullptr) {
        web.immediateRetrace();
    }
    if (web.inRetrace != nullptr) {
        web.inRetrace();
    }
}

void closeSound() {
    engineClose();
    if (web.sound) {
        webAudioClose();
    }
    web.initialised = false;
    web.immediateRetrace = nullptr;
    web.inRetrace = nullptr;
}

}  // namespace

void webServiceTimer() {
    if (!web.initialised) {
        return;
    }
    const double now = clockMs();
    if (now - deadlineMs(web.scheduleFrame) > maxCatchUpMs) {
        web.scheduleStartMs = now;
        web.scheduleFrame = 0;
    }
    musicRoutine(now);
    // One frame tick per deadline passed, late ones included.
    while (deadlineMs(web.scheduleFrame) <= now) {
        frameTicks();
        ++web.scheduleFrame;
    }
}

void webSoundShutdown() {
    closeSound();
}

// Music player operations.

int playerStartup() {
    web.sound = false;
    return 1;
}

int playerDetectSoundCard() {
    const int result = webWaitForSound();
    web.sound = result == 1;
    if (!web.sound) {
        web.soundProblem = result;
        engineFail(playerErrorNoSoundDevice, "No sound output: %s",
                 result == 0 ? "this browser has no Web Audio" : "the page's audio did not start");
        return 0;
    }
    return 1;
}

// The page has no setup screens: without sound it chooses "No sound", and
// the music runs silently at full speed.
int playerSetupScreens() {
    if (!web.sound) {
        consolePrint("No sound: %s; the show runs silently.\n",
                     web.soundProblem == 0 ? "this browser has no Web Audio" : "the page's audio did not start");
    }
    return 1;
}

uint32_t playerMeasureRefreshRate() {
    return vgaRefreshMilliHz;
}

int playerInit() {
    if (web.initialised) {
        return 1;
    }
    const int rate = web.sound ? std::clamp(webSoundRate(), engineMinMixingRate, engineMaxMixingRate)
                               : webDefaultMixingRate;
    if (engineInit(rate) == 0) {
        return 0;
    }
    // The ticks of one service: the lead at the display's rate, and one tick
    // more at the slowest tempo (20 beats per minute); a larger catch-up is
    // handed over in parts.
    web.batch.assign((static_cast<size_t>(rate) * (webLeadFrames + 1) * 1000 / vgaRefreshMilliHz +
                      static_cast<size_t>(rate) * 5 / 2 / 20 + 1) * 2, 0);
    web.batchSamples = 0;
    if (web.sound) {
        webAudioOpen(rate);
    }
    web.scheduleRate = vgaRefreshMilliHz;
    web.scheduleStartMs = clockMs();
    web.scheduleFrame = 1;
    web.initialised = true;
    return 1;
}

MusicModule playerLoadModule(const char* fileName) {
    return engineLoadModule(fileName);
}

int playerSetTimerCallbacks(uint32_t rateMilliHz, int /*displaySync*/, TimerCallback preRetrace,
                            TimerCallback immediateRetrace, TimerCallback inRetrace) {
    if (!web.initialised) {
        engineFail(playerErrorNotInitialised, "The player is not initialised");
        return 0;
    }
    // The emulated display has no retrace of its own: all three callbacks
    // run at the frame deadline, in this order. The engine refuses a rate
    // it cannot keep.
    if (engineSetTimer(rateMilliHz, preRetrace) == 0) {
        return 0;
    }
    web.immediateRetrace = immediateRetrace;
    web.inRetrace = inRetrace;
    web.scheduleRate = rateMilliHz;
    web.scheduleStartMs = clockMs();
    web.scheduleFrame = 1;
    return 1;
}

uint32_t playerPlayModule(MusicModule module, int loopSong) {
    if (!web.initialised) {
        engineFail(playerErrorNotInitialised, "The player is not initialised");
        return 0;
    }
    const uint32_t handle = enginePlay(module, loopSong);
    if (handle != 0 && web.sound) {
        webAudioOpen(engineMixingRate());
    }
    web.playStartMs = clockMs();
    return handle;
}

int playerSetSyncCallback(uint32_t playHandle, SyncCallback callback) {
    return engineSetSyncCallback(playHandle, callback);
}

int playerGetPlayStatus(uint32_t playHandle, PlayStatus* status) {
    return engineGetStatus(playHandle, status);
}

int playerStopModule(uint32_t playHandle) {
    return engineStop(playHandle);
}

int playerFreeModule(MusicModule module) {
    return engineFreeModule(module);
}

int playerRemoveTimerCallbacks() {
    web.immediateRetrace = nullptr;
    web.inRetrace = nullptr;
    return engineSetTimer(0, nullptr);
}

int playerClose() {
    closeSound();
    return 1;
}

int playerLastError() {
    return engineLastError();
}

const char* playerErrorMessage(int errorCode) {
    return engineErrorMessage(errorCode);
}
