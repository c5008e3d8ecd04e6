// Console and video hooks without a window, for running the program over
// the live music player in tests: prints go to standard output, no key is
// ever waiting, video modes only change the emulated VGA, and the program's
// end shuts the live sound down as the live platform does. Ports and memory
// are the live platform's own (platform_machine).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "platform/console.h"
#include "platform/live/live.h"
#include "platform/platform_hooks.h"
#include "platform/video.h"

void consoleUnbuffered() {
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void platformConsoleText(ConsoleCall call, std::string_view text) {
    printToStandardOutput(call, text);
}

void platformScreenChanged() {}

void platformVideoModeSet(VideoCall /*call*/, int /*mode*/) {}

int consoleKeyWaiting() {
    return 0;
}

int consoleReadKey() {
    return 27;
}

void delayMs(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void platformExit(int exitCode) {
    liveSoundShutdown();
    (void)std::fflush(stdout);
    _exit(exitCode);
}

void screenUpdated() {}

// No window: the sound setup screens have no text screens to fall back on.
bool liveTextScreensAvailable() {
    return false;
}

void liveTextScreenShow(const TextScreen& /*screen*/) {}

void liveTextScreenEnd() {}

int liveTextScreenReadKey() {
    return -1;
}
