// Console and video services without a window, for running the program over
// the live music player in tests: prints go to standard output, no key is
// ever waiting, video modes only change the emulated VGA, and the program's
// end shuts the live sound down as the live platform does. Ports and memory
// are the live platform's own (platform_machine).
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/console.h"
#include "platform/hardware.h"
#include "platform/live/live.h"
#include "platform/video.h"


void consoleUnbuffered() {
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void consolePrint(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above; analyzer false positive
    (void)std::vprintf(format, arguments);
    va_end(arguments);
}

void consoleLine(const char* text) {
    (void)std::puts(text);
}

int consoleKeyWaiting() {
    return 0;
}

int consoleReadKey() {
    return 27;
}

void delayMs(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void endProgram(int exitCode) {
    liveSoundShutdown();
    (void)std::fflush(stdout);
    _exit(exitCode);
}

void setVideoMode(int mode) {
    hardwareSetMode(mode == videoModeGraphics ? DisplayMode::graphics : DisplayMode::startup);
}

void biosSetVideoMode(uint8_t mode) {
    hardwareSetMode(mode == biosModeGraphics ? DisplayMode::graphics : DisplayMode::text);
}

void screenUpdated() {}

