// Console, keys, time and video on the web platform: console text to the
// page's console, keys from the page's type-ahead buffer, waits that yield
// to the browser, the emulated screen presented on the page's canvas at its
// refresh, and the program's start and end.
#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/hardware.h"
#include "platform/platform_hooks.h"
#include "platform/program.h"
#include "platform/show_progress.h"
#include "platform/video.h"
#include "platform/web/web.h"
#include "platform/web/web_frame.h"

namespace {

bool screenChanged = true;
bool presentedOnce = false;
uint32_t shownDacGeneration = 0;
uint8_t shownBorder = 0;
bool shownDisplayEnabled = true;
DisplayMode shownMode = DisplayMode::startup;

WebFrame frame;

void writeUtf8(std::string_view text) {
    std::array<char, 1024> utf8;
    size_t used = 0;
    for (const char byte : text) {
        if (used + 3 > utf8.size()) {
            webConsoleWrite(utf8.data(), static_cast<int>(used));
            used = 0;
        }
        used += static_cast<size_t>(cp437ToUtf8(static_cast<uint8_t>(byte), std::span<char, 3>(utf8.data() + used, 3)));
    }
    webConsoleWrite(utf8.data(), static_cast<int>(used));
}

}  // namespace

void webPresent() {
    const VgaView view = hardwareTakeView();
    const DisplayMode mode = hardwareMode();
    if (presentedOnce && !screenChanged && view.dacGeneration == shownDacGeneration && view.border == shownBorder &&
        view.displayEnabled == shownDisplayEnabled && mode == shownMode) {
        return;
    }
    showWebFrame(frame, view, mode, displayMemory);
    presentedOnce = true;
    screenChanged = false;
    shownDacGeneration = view.dacGeneration;
    shownBorder = view.border;
    shownDisplayEnabled = view.displayEnabled;
    shownMode = mode;
}

// The program's start and end.

void platformStart() {
    // The sound, whatever playerInit opened: it fades out within a few
    // milliseconds.
    atProgramEnd([] {
        webSoundShutdown();
        return true;
    });
}

// The page shows the screen as the program left it, says that the show has
// ended, and offers to play again; the program's instance ends here.
void platformExit(int exitCode) {
    webPresent();
    webProgramEnded(exitCode);
    std::exit(exitCode);
}

// The canvas shows only the picture; it labels nothing.
void showPartStarted(ShowPart /*part*/) {}

// Console.

void consoleUnbuffered() {}

// Console text goes to the page's console element and the browser's
// console; in mode 13h the canvas shows it through the screen.
void platformConsoleText(ConsoleCall call, std::string_view text) {
    writeUtf8(text);
    if (call == ConsoleCall::line) {
        writeUtf8("\n");
    }
}

void platformScreenChanged() {
    screenChanged = true;
}

int consoleKeyWaiting() {
    return webKeyWaiting();
}

int consoleReadKey() {
    while (webKeyWaiting() == 0) {
        webWaitKey();
    }
    return webTakeKey();
}

void delayMs(uint32_t milliseconds) {
    webDelay(milliseconds);
}

// Video: the canvas shows the picture in mode 13h; in the start-up and text
// modes it is black, and the page's console holds the text.

void platformVideoModeSet(VideoCall /*call*/, int /*mode*/) {
    screenChanged = true;
}

void screenUpdated() {
    screenChanged = true;
    webWaitFrame();
}
