// Every outside service of the program, on virtual time. Nothing waits:
// a delay and a presented frame each let whole display frames pass, and
// each display frame is written out as one video frame with the sound of
// its period.
#include "platform/capture/capture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdarg>
#include <cstdlib>
#include <vector>

#include "control/frame_clock.h"
#include "control/show.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/hardware.h"
#include "platform/music_player.h"
#include "platform/player_core.h"
#include "platform/teletype.h"
#include "platform/video.h"

CaptureSettings captureSettings;

namespace {

// The refresh rate of the emulated VGA's 320x200 mode: 25.175 MHz / (800 x 449).
constexpr uint32_t vgaRefreshMilliHz = 70086;

struct Clock {
    uint64_t nowNs = 0;         // virtual time since program start
    uint64_t frames = 0;        // video frames written
    std::vector<int16_t> audio; // one frame period of sound
    std::vector<uint8_t> native;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    uint32_t playHandle = 0;
};
Clock virtualClock;

uint64_t framePeriodNs() {
    return 1000000000000ULL / vgaRefreshMilliHz;
}

const char* partName() {
    switch (showPart) {
    case ShowPart::partOne: return "one";
    case ShowPart::partTwo: return "two";
    default: return "disclaimer";
    }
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
    if (!captureSettings.progress || (!last && virtualClock.frames % 35 != 0)) {
        return;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - virtualClock.started).count();
    const double shown = static_cast<double>(virtualClock.frames) * 1000.0 / vgaRefreshMilliHz;
    const double speed = elapsed > 0 ? shown / elapsed : 0.0;
    // Without a limit the show ends when the music wraps: about the song's length.
    static uint64_t expected = captureSettings.maxFrames;
    const uint32_t songMs = coreSongMilliseconds();
    if (!captureSettings.maxIsLimit && songMs > 0) {
        expected = std::min<uint64_t>(captureSettings.maxFrames, uint64_t{songMs} * vgaRefreshMilliHz / 1000000);
    }
    (void)std::fprintf(stderr, "\rcaptured %llu of %s%llu frames (%.1f s of show), %.2fx real time   %s",
                       static_cast<unsigned long long>(virtualClock.frames), captureSettings.maxIsLimit ? "" : "about ",
                       static_cast<unsigned long long>(std::max(expected, virtualClock.frames)), shown, speed,
                       last ? "\n" : "");
    progressLineOpen = !last;
}

// The picture inside its border band, as palette indices.
void composeNative(const VgaView& view) {
    std::fill(virtualClock.native.begin(), virtualClock.native.end(), view.border);
    if (hardwareMode() != DisplayMode::graphics || !view.displayEnabled) {
        return;
    }
    for (int y = 0; y < screenHeight; ++y) {
        std::copy_n(displayMemory.begin() + y * screenWidth, screenWidth,
                    virtualClock.native.begin() + (y + nativeBorderY) * nativeWidth + nativeBorderX);
    }
}

// One display frame: the timer tick and the frame's sound, then the frame
// as it stands is written out.
void passDisplayFrame() {
    // A stop signal ends the capture between frames, with what was rendered.
    if (captureStopSignal() != 0) {
        captureFinish(0);
    }
    const size_t sampleFrames = coreAdvanceFrame(virtualClock.audio);
    virtualClock.nowNs += framePeriodNs();
    const VgaView view = hardwareTakeView();
    composeNative(view);
    const std::string failure = captureWrite(
        {virtualClock.native, view.dac, std::span<const int16_t>(virtualClock.audio.data(), sampleFrames * 2)});
    if (!failure.empty()) {
        // A failed ffmpeg explains itself when it has ended.
        const std::string closed = captureClose();
        endProgressLine();
        (void)std::fprintf(stderr, "demo-capture: %s\n", (closed.empty() ? failure : closed).c_str());
        std::exit(1);
    }
    if (captureSettings.log != nullptr) {
        PlayStatus heard{};
        if (virtualClock.playHandle == 0 || coreGetStatus(virtualClock.playHandle, &heard) == 0) {
            heard = PlayStatus{};
        }
        (void)std::fprintf(captureSettings.log, "%llu,%u,%s,%u,%u,%u\n",
                           static_cast<unsigned long long>(virtualClock.frames), frameCount.load(), partName(),
                           heard.position, heard.row, view.border);
    }
    ++virtualClock.frames;
    reportProgress(false);
    if (virtualClock.frames >= captureSettings.maxFrames) {
        if (!captureSettings.maxIsLimit) {
            endProgressLine();
            (void)std::fprintf(stderr, "demo-capture: the show did not end within 30 minutes; stopped there\n");
        }
        captureFinish(0);
    }
}

void printBytes(const char* text, size_t length) {
    endProgressLine();
    std::string utf8;
    utf8.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        std::array<char, 3> out{};
        const int count = cp437ToUtf8(static_cast<uint8_t>(text[i]), out);
        utf8.append(out.data(), static_cast<size_t>(count));
    }
    (void)std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    if (hardwareMode() == DisplayMode::graphics) {
        teletypeWrite(std::string_view(text, length));
    }
}

}  // namespace

uint64_t capturedFrames() {
    return virtualClock.frames;
}

void captureFinish(int exitCode) {
    const int stopSignal = captureStopSignal();
    // After a failure the program's own message stays the last line.
    if (exitCode == 0) {
        reportProgress(true);
    }
    endProgressLine();
    coreClose();
    if (captureSettings.log != nullptr) {
        if (std::fclose(captureSettings.log) != 0 && exitCode == 0) {
            (void)std::fprintf(stderr, "demo-capture: cannot write the log\n");
            exitCode = 1;
        }
        captureSettings.log = nullptr;
    }
    const std::string failure = captureClose();
    if (!failure.empty()) {
        (void)std::fprintf(stderr, "demo-capture: %s\n", failure.c_str());
        if (exitCode == 0) {
            exitCode = 1;
        }
    }
    (void)std::fflush(stdout);
    if (stopSignal != 0 && exitCode == 0) {
        (void)std::fprintf(stderr, "demo-capture: stopped by signal %d after %llu frames%s\n", stopSignal,
                           static_cast<unsigned long long>(virtualClock.frames),
                           failure.empty() ? ", all of them kept" : "");
        captureEndBySignal(stopSignal);
    }
    std::exit(exitCode);
}

// Music player.

int playerStartup() {
    virtualClock.audio.clear();
    virtualClock.native.assign(static_cast<size_t>(nativeWidth) * nativeHeight, 0);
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
    return coreInit(captureSampleRate);
}

MusicModule playerLoadModule(const char* fileName) {
    return coreLoadModule(fileName);
}

int playerSetTimerCallbacks(uint32_t rateMilliHz, int /*displaySync*/, TimerCallback preRetrace,
                            TimerCallback /*immediateRetrace*/, TimerCallback /*inRetrace*/) {
    if (coreSetTimer(rateMilliHz, preRetrace) == 0) {
        return 0;
    }
    virtualClock.audio.assign(coreFrameSamplesMax(), 0);
    return 1;
}

uint32_t playerPlayModule(MusicModule module, int loopSong) {
    virtualClock.playHandle = corePlay(module, loopSong);
    return virtualClock.playHandle;
}

int playerSetSyncCallback(uint32_t playHandle, SyncCallback callback) {
    return coreSetSyncCallback(playHandle, callback);
}

int playerGetPlayStatus(uint32_t playHandle, PlayStatus* status) {
    return coreGetStatus(playHandle, status);
}

int playerStopModule(uint32_t playHandle) {
    return coreStop(playHandle);
}

int playerFreeModule(MusicModule module) {
    return coreFreeModule(module);
}

int playerRemoveTimerCallbacks() {
    return coreSetTimer(0, nullptr);
}

int playerClose() {
    coreClose();
    virtualClock.playHandle = 0;
    return 1;
}

int playerLastError() {
    return coreLastError();
}

const char* playerErrorMessage(int errorCode) {
    return coreErrorMessage(errorCode);
}

// Console, keys and time. Nobody types during a capture.

void consoleUnbuffered() {
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void consolePrint(const char* format, ...) {
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above; analyzer false positive
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length > 0) {
        printBytes(text, std::min(static_cast<size_t>(length), sizeof text - 1));
    }
}

void consoleLine(const char* text) {
    printBytes(text, std::strlen(text));
    printBytes("\n", 1);
}

int consoleKeyWaiting() {
    return 0;
}

int consoleReadKey() {
    return ' ';  // asked only after a failed refresh measurement, which cannot happen here
}

void delayMs(uint32_t milliseconds) {
    // cppcheck-suppress redundantAssignment ; passDisplayFrame advances nowNs
    const uint64_t until = virtualClock.nowNs + uint64_t{milliseconds} * 1000000;
    while (virtualClock.nowNs < until) {
        passDisplayFrame();
    }
}

void endProgram(int exitCode) {
    captureFinish(exitCode);
}

// Video.

void setVideoMode(int mode) {
    if (mode == videoModeGraphics) {
        hardwareSetMode(DisplayMode::graphics);
        teletypeHome();
    } else if (mode == videoModeStartup) {
        hardwareSetMode(DisplayMode::startup);
    }
}

void biosSetVideoMode(uint8_t mode) {
    if (mode == biosModeGraphics) {
        setVideoMode(videoModeGraphics);
    } else if (mode == biosModeText80x25) {
        hardwareSetMode(DisplayMode::text);
    }
}

void screenUpdated() {
    passDisplayFrame();
}
