// The program's start and end on the live platform, and the run-time
// services with nothing live about them: ports and memory.
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/hardware.h"
#include "platform/live/live.h"
#include "platform/live/terminal.h"
#include "platform/live/window.h"
#include "platform/memory.h"
#include "platform/ports.h"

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

uint8_t readPort(uint16_t port) {
    return hardwareReadPort(port);
}

void writePort(uint16_t port, uint8_t value) {
    hardwareWritePort(port, value);
}

void* allocateMemory(std::size_t bytes) {
    return std::malloc(bytes);
}

void releaseMemory(void* block) {
    std::free(block);
}
