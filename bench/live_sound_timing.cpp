// Measures the live player's timing while it plays a module for a while:
// the timer thread's worst lateness against its deadlines, the depth of
// SDL's audio queue, and the delay from a W 42 row being heard to the frame
// tick that writes the border flash.
//
//     SDL_AUDIODRIVER=dummy build/bench/live_sound_timing data/intern2.xm 10
//
// "Heard" is when the row's first sample frame has left SDL's queue and the
// device buffer ahead of it has played. The W rows' sample frames come from
// rendering the same module on virtual time first (libxmp renders the same
// way both times); a polling thread watches the queue to time them live.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/live/live.h"
#include "platform/live/sound.h"
#include "platform/music_player.h"
#include "platform/music_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t flashValue = 0x42;
constexpr size_t maxEvents = 100000;

// Sample frames at which the W 42 rows start, from the virtual-time pass.
std::vector<uint64_t> syncFrames;
uint64_t currentTickStart = 0;

// Live pass: times in nanoseconds since the start, filled by the threads.
std::vector<std::atomic<int64_t>> heardAt(maxEvents);
std::vector<std::atomic<int64_t>> flashAt(maxEvents);
Clock::time_point start;

// Timer thread only: W 42 rows delivered (one per row, however many
// channels hold the W) and those still waiting for their flash.
size_t rowsSynced = 0;
size_t rowsFlashed = 0;
uint64_t framesTicked = 0;
uint64_t lastSyncFrame = UINT64_MAX;
uint32_t lastSyncPosition = 0;
uint32_t lastSyncRow = 0;

int64_t sinceStart() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

void recordSyncFrame(uint32_t value, uint32_t /*position*/, uint32_t /*row*/) {
    // W 42 in several channels of one row is one flash.
    if (value == flashValue && (syncFrames.empty() || syncFrames.back() != currentTickStart)) {
        syncFrames.push_back(currentTickStart);
    }
}

// The music on virtual time, as the live pass will hear it.
bool findSyncFrames(const char* fileName, int mixingRate, double seconds) {
    if (engineInit(mixingRate) == 0) {
        return false;
    }
    MusicModule module = engineLoadModule(fileName);
    if (module == nullptr) {
        return false;
    }
    const uint32_t handle = enginePlay(module, 1);
    (void)engineSetSyncCallback(handle, recordSyncFrame);
    const auto end = static_cast<uint64_t>(seconds * mixingRate);
    std::span<const int16_t> audio;
    while (engineRenderedFrames() < end) {
        currentTickStart = engineRenderedFrames();
        if (!engineRenderTick(audio)) {
            break;
        }
        engineHear(currentTickStart + 1);
    }
    engineClose();
    return true;
}

// The frame tick and the sync callback, reduced to what the border does:
// the first frame tick after a W 42 row writes the flash.
void onFrame() {
    ++framesTicked;
    const int64_t now = sinceStart();
    for (; rowsFlashed < rowsSynced; ++rowsFlashed) {
        if (rowsFlashed < maxEvents) {
            flashAt[rowsFlashed] = now;
        }
    }
}

void onSync(uint32_t value, uint32_t position, uint32_t row) {
    if (value != flashValue) {
        return;
    }
    // More channels of the row just delivered are the same row.
    if (framesTicked == lastSyncFrame && position == lastSyncPosition && row == lastSyncRow) {
        return;
    }
    lastSyncFrame = framesTicked;
    lastSyncPosition = position;
    lastSyncRow = row;
    ++rowsSynced;
}

// Watches the queue: when has each W row's first frame been heard?
void pollHeard(const std::atomic<bool>& stop, int mixingRate) {
    size_t next = 0;
    const auto bufferNs = static_cast<int64_t>(liveDeviceBufferFrames) * 1000000000 / mixingRate;
    while (!stop) {
        const LiveAudioProbe probe = liveAudioProbe();
        const uint64_t dequeued = probe.renderedFrames - std::min(probe.renderedFrames, probe.queuedFrames);
        const int64_t now = sinceStart();
        while (next < syncFrames.size() && next < maxEvents && syncFrames[next] < dequeued) {
            heardAt[next++] = now + bufferNs;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

[[noreturn]] void fail(const char* what) {
    (void)std::fprintf(stderr, "%s: %s\n", what, playerErrorMessage(playerLastError()));
    liveSoundShutdown();
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: %s module.xm seconds\n", argv[0]);
        return 2;
    }
    const char* fileName = argv[1];
    const double seconds = std::atof(argv[2]);
    const int mixingRate = liveDefaultMixingRate;
    if (!findSyncFrames(fileName, mixingRate, seconds + 1)) {
        fail("virtual-time pass");
    }
    (void)playerStartup();
    if (playerDetectSoundCard() == 0) {
        fail("detection");
    }
    if (playerInit() == 0) {
        fail("init");
    }
    MusicModule module = playerLoadModule(fileName);
    if (module == nullptr) {
        fail("load");
    }
    if (playerSetTimerCallbacks(playerMeasureRefreshRate(), 1, onFrame, nullptr, nullptr) == 0) {
        fail("timer");
    }
    start = Clock::now();
    const uint32_t handle = playerPlayModule(module, 1);
    if (handle == 0 || playerSetSyncCallback(handle, onSync) == 0) {
        fail("play");
    }
    std::atomic<bool> stop{false};
    std::thread poller(pollHeard, std::cref(stop), mixingRate);
    // The timer figures leave out the first second, while the queue fills.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    liveSoundResetStats();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const LiveSoundStats stats = liveSoundStats();
    stop = true;
    poller.join();
    liveSoundShutdown();

    const double periodMs = 1e6 / playerMeasureRefreshRate();
    (void)std::printf("timer: %llu deadlines, worst lateness %.3f ms, %llu frames caught up\n",
                      static_cast<unsigned long long>(stats.wakes), static_cast<double>(stats.worstLatenessNs) / 1e6,
                      static_cast<unsigned long long>(stats.caughtUpFrames));
    (void)std::printf("audio queue after each fill: mean %.1f ms, min %.1f ms, max %.1f ms, %llu underruns\n",
                      stats.queueMeanMs, stats.queueMinMs, stats.queueMaxMs,
                      static_cast<unsigned long long>(stats.underruns));
    const size_t pairs = std::min(syncFrames.size(), maxEvents);
    double worst = -1e9;
    double best = 1e9;
    double sum = 0;
    size_t counted = 0;
    for (size_t i = 0; i < pairs; ++i) {
        if (heardAt[i] == 0 || flashAt[i] == 0) {
            continue;
        }
        const double frames = static_cast<double>(flashAt[i] - heardAt[i]) / 1e6 / periodMs;
        worst = std::max(worst, frames);
        best = std::min(best, frames);
        sum += frames;
        ++counted;
    }
    if (std::getenv("TIMING_VERBOSE") != nullptr) { for (size_t i = 0; i < pairs; ++i) { (void)std::printf("%zu frame %llu heard %.1f flash %.1f\n", i, (unsigned long long)syncFrames[i], heardAt[i] / 1e6, flashAt[i] / 1e6); } }
    if (counted == 0) {
        (void)std::printf("no W 42 row was heard and flashed\n");
        return 1;
    }
    (void)std::printf("W 42 heard -> border flash: %zu rows, mean %.2f frames, min %.2f, max %.2f (frame %.2f ms)\n",
                      counted, sum / static_cast<double>(counted), best, worst, periodMs);
    return 0;
}
