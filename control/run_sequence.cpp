/*
 * Runs the whole program in the order demoMain calls it: sound setup, refresh-rate measurement,
 * music start with the frame timer and sync callback, table building, disclaimer, show and
 * teardown. Every failing player call ends in fatalMusicError, while user exits go through
 * endProgram with 0 or 1.
 */
#include "control/run_sequence.h"

#include "control/frame_clock.h"
#include "control/show.h"
#include "platform/console.h"
#include "platform/video.h"

namespace {

constexpr const char* moduleFileName = "intern2.xm";

// Sound configuration: the setup screens when asked for by an argument or
// when no sound card was detected. Ends the program when they are cancelled
// or fail.
void configureSound(int argc) {
    // The setup screens are skipped only when there is no argument and a card was detected.
    if (argc <= 1 && playerDetectSoundCard() != 0) {
        return;
    }
    if (playerSetupScreens() != 0) {
        return;
    }
    // A zero result with no player error counts as the user cancelling: "User exit!" is printed
    // and the exit code is 1.
    if (playerLastError() != 0) {
        fatalMusicError();
    }
    consolePrint("User exit!\n");
    endProgram(1);
}

void measureFrameRate() {
    frameRate = playerMeasureRefreshRate();
    if (frameRate != 0) {
        return;
    }
    consolePrint(
        "Warning! Unable to synchronize to display refresh!\n"
        "This can lead to problems in music output and flickering.\n"
        "This usually happens only when running under Windows 95 - please consider\n"
        "running DOS programs in DOS instead.\n"
        "Press Esc to quit or any other key to continue\n");
    if (consoleReadKey() == escapeKey) {
        endProgram(0);
    }
    // 70000 milli-Hz, which is 70 frame ticks per second.
    frameRate = fallbackFrameRate;
}

void startMusic() {
    consoleLine("Initializing MIDAS Digital Audio System");
    if (playerInit() == 0) {
        fatalMusicError();
    }
    consoleLine("Loading music");
    musicModule = playerLoadModule(moduleFileName);
    if (musicModule == nullptr) {
        fatalMusicError();
    }
    // frameRate must already be set here, which is why measureFrameRate runs before startMusic.
    if (playerSetTimerCallbacks(frameRate, 1, frameTick, nullptr, nullptr) == 0) {
        fatalMusicError();
    }
    playHandle = playerPlayModule(musicModule, 1);
    if (playHandle == 0) {
        fatalMusicError();
    }
    // The sync callback needs the play handle, so it can only be attached after playback has
    // started.
    if (playerSetSyncCallback(playHandle, musicSync) == 0) {
        fatalMusicError();
    }
}

void showDisclaimer() {
    setVideoMode(videoModeGraphics);
    biosSetVideoMode(biosModeGraphics);
    consoleLine(disclaimerText);
    delayMs(disclaimerMilliseconds);
    // Only this one key is looked at; a later one waits in the buffer.
    if (consoleKeyWaiting() != 0 && consoleReadKey() == escapeKey) {
        setVideoMode(videoModeStartup);
        endProgram(0);
    }
}

void tearDown() {
    // Detaches musicSync while the handle is still playing, before the module is stopped and
    // freed.
    if (playerSetSyncCallback(playHandle, nullptr) == 0) {
        fatalMusicError();
    }
    if (playerStopModule(playHandle) == 0) {
        fatalMusicError();
    }
    if (playerFreeModule(musicModule) == 0) {
        fatalMusicError();
    }
    if (playerRemoveTimerCallbacks() == 0) {
        fatalMusicError();
    }
    if (playerClose() == 0) {
        fatalMusicError();
    }
    // Restored last, after the player has closed, so that fatalMusicError's text-mode switch can
    // still apply if an earlier step fails.
    setVideoMode(videoModeStartup);
}

}  // namespace

int demoMain(int argc, char** /*argv*/) {
    consoleUnbuffered();
    (void)playerStartup();
    configureSound(argc);
    measureFrameRate();
    startMusic();
    prepareShow();
    showDisclaimer();
    runShow();
    tearDown();
    return 0;
}
