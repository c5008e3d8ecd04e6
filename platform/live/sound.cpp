// The live music player: the music engine driven by one timer thread, the
// program's "interrupt". At absolute deadlines 1000/frameRate seconds apart
// the thread runs the music routine (the ticks heard by now deliver their
// status and sync calls; libxmp renders the ticks that keep SDL's audio
// queue liveLeadFrames display frames ahead) and then the frame tick. Every
// engine call, on either thread, is made under one lock, so the frame tick and
// the sync callback never run at once and the main thread's player
// operations never meet the music routine half way.
#include "platform/live/sound.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/live/live.h"
#include "platform/music_player.h"
#include "platform/music_engine.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr uint64_t nanosecondsPerSecond = 1000000000;
// A wake-up later than this skips the missed frames instead of running them
// all at once (the process was stopped or the machine suspended).
constexpr uint64_t maxCatchUpNs = nanosecondsPerSecond / 4;
constexpr int bytesPerFrame = 4;  // 16-bit stereo

struct Stats {
    uint64_t wakes = 0;
    uint64_t worstLatenessNs = 0;
    uint64_t caughtUpFrames = 0;
    uint64_t queueSamples = 0;
    uint64_t queueMinFrames = 0;
    uint64_t queueMaxFrames = 0;
    uint64_t queueSumFrames = 0;
    uint64_t underruns = 0;
};

struct Live {
    std::mutex lock;  // guards the engine and everything below but the wake-up

    LiveSoundConfig config;
    std::array<char, 256> detectionProblem{};
    bool initialised = false;
    int mixingRate = 0;  // of the open output, kept for the drain after the engine closed
    bool audioSubsystem = false;
    SDL_AudioDeviceID device = 0;
    std::vector<int16_t> fadeBuffer;  // one tick at the slowest tempo

    // The frame schedule: deadline k falls k periods after start.
    uint64_t scheduleStartNs = 0;
    uint64_t scheduleFrame = 0;
    uint32_t scheduleRate = liveRefreshRate;  // milli-Hz
    TimerCallback immediateRetrace = nullptr;
    TimerCallback inRetrace = nullptr;

    uint64_t playStartNs = 0;  // without a device, the music is heard by the clock
    Stats stats;

    std::thread timer;
    std::mutex wakeLock;
    std::condition_variable wake;
    bool stopTimer = false;  // guarded by wakeLock
};

Live live;

uint64_t nowNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count());
}

uint64_t deadlineNs(uint64_t frame) {
    const auto offset = static_cast<unsigned __int128>(frame) * nanosecondsPerSecond * 1000 / live.scheduleRate;
    return live.scheduleStartNs + static_cast<uint64_t>(offset);
}

uint64_t queuedFrames() {
    return live.device != 0 ? SDL_GetQueuedAudioSize(live.device) / bytesPerFrame : 0;
}

// Sample frames of the music heard so far. With a device: those that left
// SDL's queue, less the device buffer being played. Without one: the clock
// since playback started.
uint64_t heardFrames(uint64_t now) {
    const uint64_t rendered = engineRenderedFrames();
    if (live.device != 0) {
        const uint64_t dequeued = rendered - std::min(rendered, queuedFrames());
        return dequeued > liveDeviceBufferFrames ? dequeued - liveDeviceBufferFrames : 0;
    }
    const uint64_t elapsed = now > live.playStartNs ? now - live.playStartNs : 0;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(elapsed) *
                                 static_cast<uint64_t>(engineMixingRate()) / nanosecondsPerSecond);
}

uint64_t leadFrames() {
    return static_cast<uint64_t>(engineMixingRate()) * liveLeadFrames * 1000 / live.scheduleRate;
}

void noteQueueDepth(uint64_t queued, bool underrun) {
    Stats& stats = live.stats;
    if (stats.queueSamples == 0 || queued < stats.queueMinFrames) {
        stats.queueMinFrames = queued;
    }
    stats.queueMaxFrames = std::max(stats.queueMaxFrames, queued);
    stats.queueSumFrames += queued;
    ++stats.queueSamples;
    if (underrun) {
        ++stats.underruns;
    }
}

// The music routine: deliver what has been heard, then keep the queue full.
void musicRoutine(uint64_t now) {
    if (!enginePlaying()) {
        return;
    }
    const bool underrun = live.device != 0 && engineRenderedFrames() > 0 && queuedFrames() == 0;
    engineHear(heardFrames(now));
    const uint64_t lead = leadFrames();
    std::span<const int16_t> audio;
    for (;;) {
        const uint64_t rendered = engineRenderedFrames();
        const uint64_t heard = heardFrames(now);
        const uint64_t ahead = live.device != 0 ? queuedFrames() : rendered - std::min(rendered, heard);
        if (ahead >= lead || !engineRenderTick(audio)) {
            break;
        }
        if (live.device != 0) {
            (void)SDL_QueueAudio(live.device, audio.data(), static_cast<Uint32>(audio.size_bytes()));
        }
    }
    if (live.device != 0) {
        noteQueueDepth(queuedFrames(), underrun);
    }
}

void frameTicks() {
    engineTimerTick();
    if (live.immediateRetrace != nullptr) {
        live.immediateRetrace();
    }
    if (live.inRetrace != nullptr) {
        live.inRetrace();
    }
}

void timerLoop() {
    // The program's interrupt: ask for the scheduler's attention (granted
    // where the user may have it, through rtkit or the rlimits).
    (void)SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    for (;;) {
        uint64_t due = 0;
        {
            const std::lock_guard<std::mutex> guard(live.lock);
            due = deadlineNs(live.scheduleFrame);
        }
        {
            std::unique_lock<std::mutex> wakeGuard(live.wakeLock);
            const SteadyClock::time_point dueAt{std::chrono::nanoseconds(due)};
            if (live.wake.wait_until(wakeGuard, dueAt, [] { return live.stopTimer; })) {
                return;
            }
        }
        const uint64_t now = nowNs();
        const std::lock_guard<std::mutex> guard(live.lock);
        Stats& stats = live.stats;
        ++stats.wakes;
        const uint64_t firstDue = deadlineNs(live.scheduleFrame);
        if (now < firstDue) {
            continue;  // the schedule moved while this thread slept
        }
        stats.worstLatenessNs = std::max(stats.worstLatenessNs, now - firstDue);
        if (now - firstDue > maxCatchUpNs) {
            live.scheduleStartNs = now;
            live.scheduleFrame = 0;
        }
        musicRoutine(now);
        // One frame tick per deadline passed, late ones included.
        bool first = true;
        while (deadlineNs(live.scheduleFrame) <= now) {
            frameTicks();
            ++live.scheduleFrame;
            if (!first) {
                ++stats.caughtUpFrames;
            }
            first = false;
        }
    }
}

void stopTimerThread() {
    if (!live.timer.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> wakeGuard(live.wakeLock);
        live.stopTimer = true;
    }
    live.wake.notify_all();
    if (live.timer.get_id() != std::this_thread::get_id()) {
        live.timer.join();
    } else {
        live.timer.detach();
    }
}

// Queues the next tick faded to silence, so that the music ends without a
// click once the queue has played out.
void queueFadeTail() {
    std::span<const int16_t> audio;
    if (live.device == 0 || !engineRenderTick(audio)) {
        return;
    }
    const size_t samples = std::min(audio.size(), live.fadeBuffer.size());
    std::copy_n(audio.begin(), samples, live.fadeBuffer.begin());
    const std::span<int16_t> tail(live.fadeBuffer.data(), samples);
    engineFadeOut(tail);
    (void)SDL_QueueAudio(live.device, tail.data(), static_cast<Uint32>(tail.size_bytes()));
}

// Waits until SDL has played what is queued (bounded), so that closing the
// device cuts nothing but silence.
void drainAudio() {
    if (live.device == 0) {
        return;
    }
    const uint64_t queued = queuedFrames();
    const uint64_t rate = static_cast<uint64_t>(std::max(live.mixingRate, engineMinMixingRate));
    const uint64_t limitMs = (queued + liveDeviceBufferFrames) * 1000 / rate + 100;
    const uint64_t start = nowNs();
    while (queuedFrames() > 0 && nowNs() - start < limitMs * 1000000) {
        SDL_Delay(2);
    }
    // The last buffer taken from the queue is still playing.
    SDL_Delay(static_cast<Uint32>(liveDeviceBufferFrames * 1000 / rate + 1));
}

void closeAudio() {
    if (live.device != 0) {
        SDL_CloseAudioDevice(live.device);
        live.device = 0;
    }
    if (live.audioSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        live.audioSubsystem = false;
    }
}

// Everything off, in an order that cannot click: the timer thread stops,
// the music fades out and plays to its end, the device closes.
void closeSound() {
    stopTimerThread();
    {
        const std::lock_guard<std::mutex> guard(live.lock);
        if (enginePlaying()) {
            queueFadeTail();
        }
        engineClose();
    }
    drainAudio();
    const std::lock_guard<std::mutex> guard(live.lock);
    closeAudio();
    live.initialised = false;
    live.immediateRetrace = nullptr;
    live.inRetrace = nullptr;
    {
        const std::lock_guard<std::mutex> wakeGuard(live.wakeLock);
        live.stopTimer = false;
    }
}

bool openAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engineFail(playerErrorSoundOutput, "Cannot start the sound system: %s", SDL_GetError());
        return false;
    }
    live.audioSubsystem = true;
    SDL_AudioSpec wanted{};
    wanted.freq = live.config.mixingRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = liveDeviceBufferFrames;
    const char* name = live.config.device[0] != '\0' ? live.config.device.data() : nullptr;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts from our format to the device's.
    live.device = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
    if (live.device == 0) {
        engineFail(playerErrorSoundOutput, "Cannot open the sound output %s: %s",
                 name != nullptr ? name : "(default device)", SDL_GetError());
        closeAudio();
        return false;
    }
    SDL_PauseAudioDevice(live.device, 0);
    return true;
}

}  // namespace

LiveSoundConfig liveSoundConfig() {
    const std::lock_guard<std::mutex> guard(live.lock);
    return live.config;
}

void setLiveSoundConfig(const LiveSoundConfig& config) {
    const std::lock_guard<std::mutex> guard(live.lock);
    live.config = config;
}

LiveSoundStats liveSoundStats() {
    const std::lock_guard<std::mutex> guard(live.lock);
    const Stats& stats = live.stats;
    LiveSoundStats out;
    out.wakes = stats.wakes;
    out.worstLatenessNs = stats.worstLatenessNs;
    out.caughtUpFrames = stats.caughtUpFrames;
    out.queueSamples = stats.queueSamples;
    out.underruns = stats.underruns;
    const double msPerFrame = 1000.0 / std::max(engineMixingRate(), 1);
    if (stats.queueSamples > 0) {
        out.queueMinMs = static_cast<double>(stats.queueMinFrames) * msPerFrame;
        out.queueMaxMs = static_cast<double>(stats.queueMaxFrames) * msPerFrame;
        out.queueMeanMs =
            static_cast<double>(stats.queueSumFrames) / static_cast<double>(stats.queueSamples) * msPerFrame;
    }
    return out;
}

void liveSoundResetStats() {
    const std::lock_guard<std::mutex> guard(live.lock);
    live.stats = Stats{};
}

LiveAudioProbe liveAudioProbe() {
    const std::lock_guard<std::mutex> guard(live.lock);
    return {engineRenderedFrames(), queuedFrames()};
}

void liveSoundShutdown() {
    closeSound();
}

// Music player operations.

int playerStartup() {
    const std::lock_guard<std::mutex> guard(live.lock);
    live.config = LiveSoundConfig{};
    return 1;
}

namespace {

int noSoundDevice() {
    const std::lock_guard<std::mutex> guard(live.lock);
    (void)std::snprintf(live.detectionProblem.data(), live.detectionProblem.size(), "%s", SDL_GetError());
    engineFail(playerErrorNoSoundDevice, "No sound output device could be opened: %s", live.detectionProblem.data());
    return 0;
}

}  // namespace

const char* liveDetectionProblem() {
    return live.detectionProblem.data();
}

int playerDetectSoundCard() {
    // Only opening the default device answers the question; a device count
    // of 0 does not (some drivers list nothing and still play).
    live.detectionProblem[0] = '\0';
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return noSoundDevice();
    }
    SDL_AudioSpec wanted{};
    wanted.freq = liveDefaultMixingRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = liveDeviceBufferFrames;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        const int result = noSoundDevice();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return result;
    }
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    const std::lock_guard<std::mutex> guard(live.lock);
    live.config = LiveSoundConfig{};
    return 1;
}

uint32_t playerMeasureRefreshRate() {
    return liveRefreshRate;
}

int playerInit() {
    if (live.initialised) {
        return 1;
    }
    {
        const std::lock_guard<std::mutex> guard(live.lock);
        if (engineInit(live.config.mixingRate) == 0) {
            return 0;
        }
        try {
            live.fadeBuffer.assign(static_cast<size_t>(live.config.mixingRate) * 5 / 2 / 20 * 2 + 2, 0);
        } catch (const std::bad_alloc&) {
            engineFail(playerErrorOutOfMemory, "Out of memory for the sound buffers");
            engineClose();
            return 0;
        }
        if (live.config.sound && !openAudio()) {
            engineClose();
            return 0;
        }
        live.mixingRate = live.config.mixingRate;
        live.scheduleRate = liveRefreshRate;
        live.scheduleStartNs = nowNs();
        live.scheduleFrame = 1;
        live.stats = Stats{};
    }
    try {
        live.timer = std::thread(timerLoop);
    } catch (const std::system_error& error) {
        engineFail(playerErrorTimer, "Cannot start the timer thread: %s", error.what());
        const std::lock_guard<std::mutex> guard(live.lock);
        engineClose();
        closeAudio();
        return 0;
    }
    live.initialised = true;
    return 1;
}

MusicModule playerLoadModule(const char* fileName) {
    const std::lock_guard<std::mutex> guard(live.lock);
    return engineLoadModule(fileName);
}

int playerSetTimerCallbacks(uint32_t rateMilliHz, int /*displaySync*/, TimerCallback preRetrace,
                            TimerCallback immediateRetrace, TimerCallback inRetrace) {
    {
        const std::lock_guard<std::mutex> guard(live.lock);
        if (!live.initialised) {
            engineFail(playerErrorNotInitialised, "The player is not initialised");
            return 0;
        }
        // The emulated display has no retrace of its own: all three
        // callbacks run at the frame deadline, in this order. The engine
        // refuses a rate it cannot keep.
        if (engineSetTimer(rateMilliHz, preRetrace) == 0) {
            return 0;
        }
        live.immediateRetrace = immediateRetrace;
        live.inRetrace = inRetrace;
        live.scheduleRate = rateMilliHz;
        live.scheduleStartNs = nowNs();
        live.scheduleFrame = 1;
    }
    return 1;
}

uint32_t playerPlayModule(MusicModule module, int loopSong) {
    const std::lock_guard<std::mutex> guard(live.lock);
    if (!live.initialised) {
        engineFail(playerErrorNotInitialised, "The player is not initialised");
        return 0;
    }
    const uint32_t handle = enginePlay(module, loopSong);
    live.playStartNs = nowNs();
    return handle;
}

int playerSetSyncCallback(uint32_t playHandle, SyncCallback callback) {
    const std::lock_guard<std::mutex> guard(live.lock);
    return engineSetSyncCallback(playHandle, callback);
}

int playerGetPlayStatus(uint32_t playHandle, PlayStatus* status) {
    const std::lock_guard<std::mutex> guard(live.lock);
    return engineGetStatus(playHandle, status);
}

int playerStopModule(uint32_t playHandle) {
    const std::lock_guard<std::mutex> guard(live.lock);
    PlayStatus status;
    if (engineGetStatus(playHandle, &status) == 0) {
        return 0;
    }
    queueFadeTail();
    return engineStop(playHandle);
}

int playerFreeModule(MusicModule module) {
    const std::lock_guard<std::mutex> guard(live.lock);
    if (module != nullptr && enginePlayingModule() == module) {
        queueFadeTail();
    }
    return engineFreeModule(module);
}

int playerRemoveTimerCallbacks() {
    const std::lock_guard<std::mutex> guard(live.lock);
    live.immediateRetrace = nullptr;
    live.inRetrace = nullptr;
    return engineSetTimer(0, nullptr);
}

int playerClose() {
    closeSound();
    return 1;
}

int playerLastError() {
    const std::lock_guard<std::mutex> guard(live.lock);
    return engineLastError();
}

const char* playerErrorMessage(int errorCode) {
    const std::lock_guard<std::mutex> guard(live.lock);
    return engineErrorMessage(errorCode);
}
