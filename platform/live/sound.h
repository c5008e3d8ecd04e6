// The live music player: libxmp through the music engine, SDL audio output
// and the timer thread. Besides the operations of platform/music_player.h
// and liveSoundShutdown it offers the sound configuration (set by detection
// and the setup screens) and the timing figures of the timer thread.
#pragma once

#include <array>
#include <cstdint>

// The emulated VGA's mode 13h refresh: 25.175 MHz / (800 x 449), in milli-Hz.
inline constexpr uint32_t liveRefreshRate = 70086;
// Display frames of audio kept queued ahead of what is heard.
inline constexpr uint32_t liveLeadFrames = 4;
// Sample frames of SDL's device buffer.
inline constexpr int liveDeviceBufferFrames = 512;
inline constexpr int liveDefaultMixingRate = 44100;

struct LiveSoundConfig {
    bool sound = true;              // false: "No sound", the music runs silently
    std::array<char, 256> device{};  // SDL output device name; empty for the default
    int mixingRate = liveDefaultMixingRate;
};

// Why the last detection found no sound output (SDL's reason); empty when
// it found one.
const char* liveDetectionProblem();

// The configuration playerInit will use.
LiveSoundConfig liveSoundConfig();
void setLiveSoundConfig(const LiveSoundConfig& config);

// What the timer thread has measured since the last reset.
struct LiveSoundStats {
    uint64_t wakes = 0;            // timer deadlines served
    uint64_t worstLatenessNs = 0;  // latest wake-up after its deadline
    uint64_t caughtUpFrames = 0;   // frame ticks run late, after a missed deadline
    uint64_t queueSamples = 0;     // queue depth measurements while music played
    double queueMinMs = 0;         // audio queued in SDL after each fill
    double queueMaxMs = 0;
    double queueMeanMs = 0;
    uint64_t underruns = 0;        // fills that found the queue empty while music played
};

LiveSoundStats liveSoundStats();
void liveSoundResetStats();

// Where the audio stands: sample frames rendered since playback started and
// those of them still waiting in SDL's queue (0 without a sound device).
struct LiveAudioProbe {
    uint64_t renderedFrames = 0;
    uint64_t queuedFrames = 0;
};
LiveAudioProbe liveAudioProbe();
