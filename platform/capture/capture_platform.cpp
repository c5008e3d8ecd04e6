// Every outside service of the program, on virtual time. Nothing waits:
// a delay and a presented frame each let whole display frames pass, and
// each display frame is written out as one video frame with the sound of
// its period.
#include "platform/capture/capture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/hardware.h"
#include "platform/music_engine.h"
#include "platform/music_player.h"
#include "platform/native_frame.h"
#include "platform/platform_hooks.h"
#include "platform/program.h"
#include "platform/show_progress.h"
#include "platform/video.h"

CaptureSettings captureSettings;

namespace {

// Virtual time and what the capture has written and seen so far.
struct CaptureState {
    uint64_t nowNs = 0;         // virtual time since program start
    uint64_t frames = 0;        // video frames written
    std::vector<int16_t> audio; // one frame period of sound
    std::array<uint8_t, nativeFrameBytes> native{};
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    uint32_t playHandle = 0;
    TimerCallback programTimer = nullptr;  // the program's frame tick
    uint32_t timerTicks = 0;               // ticks delivered to it: its frameCount
    ShowPart part = ShowPart::none;
};
CaptureState capture;

uint64_t framePeriodNs() {
    return 1000000000000ULL / vgaRefreshMilliHz;
}

const char* partName() {
    switch (capture.part) {
    case ShowPart::partOne: return "one";
    case ShowPart::partTwo: return "two";
    default: return "disclaimer";
    }
}

// The program's timer callback, counted on its way.
void countedTimerTick() {
    ++capture.timerTicks;
    capture.programTimer();
}

// A progress line stands on standard error without its newline.
bool progressLineOpen = false;

void endProgressLine() {
    if (progressLineOpen) {
        (void)std::fputc('\n', stderr);
        progressLineOpen = false;
    }
}

void reportProgress(bool last) {
    if (!captureSettings.progress || (!last && capture.frames % 35 != 0)) {
        return;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - capture.started).count();
    const double shown = static_cast<double>(capture.frames) * 1000.0 / vgaRefreshMilliHz;
    const double speed = elapsed > 0 ? shown / elapsed : 0.0;
    // Without a limit the show ends when the music wraps: about the song's length.
    static uint64_t expected = captureSettings.maxFrames;
    const uint32_t songMs = engineSongMilliseconds();
    if (!captureSettings.maxIsLimit && songMs > 0) {
        expected = std::min<uint64_t>(captureSettings.maxFrames, uint64_t{songMs} * vgaRefreshMilliHz / 1000000);
    }
    (void)std::fprintf(stderr, "\rcaptured %llu of %s%llu frames (%.1f s of show), %.2fx real time   %s",
                       static_cast<unsigned long long>(capture.frames), captureSettings.maxIsLimit ? "" : "about ",
                       static_cast<unsigned long long>(std::max(expected, capture.frames)), shown, speed,
                       last ? "\n" : "");
    progressLineOpen = !last;
}

// One display frame: the timer tick and the frame's sound, then the frame
// as it stands is written out.
void passDisplayFrame() {
    // A stop signal ends the capture between frames, with what was rendered.
    if (captureStopSignal() != 0) {
        endProgram(0);
    }
    const size_t sampleFrames = engineAdvanceFrame(capture.audio);
    capture.nowNs += framePeriodNs();
    const VgaView view = hardwareTakeView();
    composeNativeFrame(view, hardwareMode(), displayMemory, capture.native);
    const std::string failure = captureWrite(
        {capture.native, view.dac, std::span<const int16_t>(capture.audio.data(), sampleFrames * 2)});
    if (!failure.empty()) {
        // A failed ffmpeg explains itself once it has ended.
        const std::string closed = captureClose();
        endProgressLine();
        (void)std::fprintf(stderr, "demo-capture: %s\n", (closed.empty() ? failure : closed).c_str());
        endProgram(1);
    }
    if (captureSettings.log != nullptr) {
        PlayStatus heard{};
        if (capture.playHandle == 0 || engineGetStatus(capture.playHandle, &heard) == 0) {
            heard = PlayStatus{};
        }
        (void)std::fprintf(captureSettings.log, "%llu,%u,%s,%u,%u,%u\n",
                           static_cast<unsigned long long>(capture.frames), capture.timerTicks, partName(),
                           heard.position, heard.row, view.border);
    }
    ++capture.frames;
    reportProgress(false);
    if (capture.frames >= captureSettings.maxFrames) {
        if (!captureSettings.maxIsLimit) {
            endProgressLine();
            (void)std::fprintf(stderr, "demo-capture: the show did not end within 30 minutes; stopped there\n");
        }
        endProgram(0);
    }
}

// The log and the video completed; a failure is reported and the program
// does not end with 0.
bool finishOutput() {
    bool finished = true;
    if (captureSettings.log != nullptr) {
        if (std::fclose(captureSettings.log) != 0) {
            (void)std::fprintf(stderr, "demo-capture: cannot write the log\n");
            finished = false;
        }
        captureSettings.log = nullptr;
    }
    const std::string failure = captureClose();
    if (!failure.empty()) {
        (void)std::fprintf(stderr, "demo-capture: %s\n", failure.c_str());
        finished = false;
    }
    return finished;
}

}  // namespace

// The start: stop signals caught (from here a signal completes the output);
// each clean-up goes on the exit list, and the exit runs them in reverse:
// the music engine closed, the output completed.
void platformStart() {
    captureCatchStopSignals();
    atProgramEnd(finishOutput);
    atProgramEnd([] {
        engineClose();
        return true;
    });
}

// The last progress line only after a success, so that after a failure the
// program's own message stays the last line. Stopped by a signal, the
// process ends by that signal once the output is complete.
void platformExit(int exitCode) {
    if (exitCode == 0) {
        reportProgress(true);
    }
    endProgressLine();
    (void)std::fflush(stdout);
    if (const int stopSignal = captureStopSignal(); stopSignal != 0 && exitCode == 0) {
        (void)std::fprintf(stderr, "demo-capture: stopped by signal %d; the output holds the %llu frames rendered\n",
                           stopSignal, static_cast<unsigned long long>(capture.frames));
        captureEndBySignal(stopSignal);
    }
    std::exit(exitCode);
}

void showPartStarted(ShowPart part) {
    capture.part = part;
}

// Music player.

int playerStartup() {
    return 1;
}

// The sound configuration is fixed: no detection question, no setup screens.
int playerDetectSoundCard() {
    return 1;
}

int playerSetupScreens() {
    return 1;
}

uint32_t playerMeasureRefreshRate() {
    return vgaRefreshMilliHz;
}

int playerInit() {
    return engineInit(captureSampleRate);
}

MusicModule playerLoadModule(const char* fileName) {
    return engineLoadModule(fileName);
}

int playerSetTimerCallbacks(uint32_t rateMilliHz, int /*displaySync*/, TimerCallback preRetrace,
                            TimerCallback /*immediateRetrace*/, TimerCallback /*inRetrace*/) {
    capture.programTimer = preRetrace;
    if (engineSetTimer(rateMilliHz, preRetrace != nullptr ? countedTimerTick : nullptr) == 0) {
        capture.programTimer = nullptr;
        return 0;
    }
    capture.audio.assign(engineFrameSamplesMax(), 0);
    return 1;
}

uint32_t playerPlayModule(MusicModule module, int loopSong) {
    capture.playHandle = enginePlay(module, loopSong);
    return capture.playHandle;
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
    capture.programTimer = nullptr;
    return engineSetTimer(0, nullptr);
}

int playerClose() {
    engineClose();
    capture.playHandle = 0;
    return 1;
}

int playerLastError() {
    return engineLastError();
}

const char* playerErrorMessage(int errorCode) {
    return engineErrorMessage(errorCode);
}

// Console, keys and time. Nobody types during a capture.

void consoleUnbuffered() {
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void platformConsoleText(ConsoleCall call, std::string_view text) {
    endProgressLine();
    printToStandardOutput(call, text);
}

// The next frame written shows the screen as it is.
void platformScreenChanged() {}

int consoleKeyWaiting() {
    return 0;
}

int consoleReadKey() {
    return ' ';  // asked only after a failed refresh measurement, which cannot happen here
}

void delayMs(uint32_t milliseconds) {
    // cppcheck-suppress redundantAssignment ; passDisplayFrame advances nowNs
    const uint64_t until = capture.nowNs + uint64_t{milliseconds} * 1000000;
    while (capture.nowNs < until) {
        passDisplayFrame();
    }
}

// Video: every frame written is composed from the emulated VGA as it stands.

void platformVideoModeSet(VideoCall /*call*/, int /*mode*/) {}

void screenUpdated() {
    passDisplayFrame();
}
