// The program's start and end on the live platform.
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/live/live.h"
#include "platform/live/terminal.h"
#include "platform/live/window.h"

namespace {

bool started = false;

void shutDownBothHalves() {
    liveSoundShutdown();
    liveVideoShutdown();
}

// Ctrl+C and the other terminating signals: the sound stops, the window
// closes, the terminal is restored, and the program ends by the signal.
void endOnSignal(int signal) {
    shutDownBothHalves();
    terminalDieOfSignal(signal);
}

}  // namespace

// The run sequence's first step, and the platform's start: signals watched,
// the tidy-up registered for a return from main, the display checked.
void consoleUnbuffered() {
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (started) {
        return;
    }
    started = true;
    terminalWatchSignals(endOnSignal);
    (void)std::atexit(shutDownBothHalves);
    windowStartVideo();
}

void liveVideoShutdown() {
    windowShutdown();
    terminalRestore();
}

void endProgram(int exitCode) {
    shutDownBothHalves();
    std::exit(exitCode);
}
