// The live platform's start and end: every step of the start, each with its
// clean-up put on the exit list as it is set up.
#include <cstdio>
#include <cstdlib>

#include "platform/live/live.h"
#include "platform/live/terminal.h"
#include "platform/live/window.h"
#include "platform/platform_hooks.h"
#include "platform/program.h"
#include "platform/show_progress.h"

namespace {

// Ctrl+C and the other terminating signals, acted on by the main thread:
// the exit list runs (sound off, window closed, terminal restored), then the
// program ends by the signal.
void endOnSignal(int signal) {
    (void)runProgramEndSteps(0);
    terminalDieOfSignal(signal);
}

}  // namespace

void platformStart() {
    terminalWatchSignals(endOnSignal);
    atProgramEnd([] {
        terminalRestore();
        return true;
    });
    atProgramEnd([] {
        windowShutdown();
        return true;
    });
    windowStartVideo();
    // The sound, whatever playerInit and the setup screens opened: the music
    // fades out, the timer thread stops, the device closes.
    atProgramEnd([] {
        liveSoundShutdown();
        return true;
    });
}

void platformExit(int exitCode) {
    std::exit(exitCode);
}

// The window shows only the picture; it labels nothing.
void showPartStarted(ShowPart /*part*/) {}
