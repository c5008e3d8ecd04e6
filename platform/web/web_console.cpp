// Console, keys, time and video on the web platform: text to the page's
// console (and, in mode 13h, onto the screen as the BIOS draws it), keys
// from the page's type-ahead buffer, waits that yield to the browser, and
// the emulated screen presented on the page's canvas at its refresh.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/hardware.h"
#include "platform/teletype.h"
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

void writeConsole(std::string_view text) {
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
    if (hardwareMode() == DisplayMode::graphics) {
        teletypeWrite(text);
        webScreenChanged();
    }
}

}  // namespace

void webScreenChanged() {
    screenChanged = true;
}

void webPresent() {
    const VgaView view = hardwareTakeView();
    const DisplayMode mode = hardwareMode();
    if (presentedOnce && !screenChanged && view.dacGeneration == shownDacGeneration && view.border == shownBorder &&
        view.displayEnabled == shownDisplayEnabled && mode == shownMode) {
        return;
    }
    composeWebFrame(frame, view, mode == DisplayMode::graphics);
    webShowFrame(frame.rgba.data(), webFrameColumns, webFrameRows, mode == DisplayMode::graphics ? 1 : 0);
    presentedOnce = true;
    screenChanged = false;
    shownDacGeneration = view.dacGeneration;
    shownBorder = view.border;
    shownDisplayEnabled = view.displayEnabled;
    shownMode = mode;
}

// Console.

void consoleUnbuffered() {}

void consolePrint(const char* format, ...) {
    std::array<char, 1024> text;
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above; analyzer false positive
    const int length = std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    if (length < 0) {
        return;
    }
    if (static_cast<size_t>(length) < text.size()) {
        writeConsole({text.data(), static_cast<size_t>(length)});
        return;
    }
    std::vector<char> longer(static_cast<size_t>(length) + 1);
    va_start(arguments, format);
    (void)std::vsnprintf(longer.data(), longer.size(), format, arguments);
    va_end(arguments);
    writeConsole({longer.data(), static_cast<size_t>(length)});
}

void consoleLine(const char* text) {
    writeConsole(text);
    writeConsole("\n");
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

void endProgram(int exitCode) {
    webSoundShutdown();
    webPresent();
    webProgramEnded(exitCode);
    std::exit(exitCode);
}

// Video modes. The canvas shows the picture in mode 13h; in the start-up
// and text modes it is black, and the page's console holds the text.

void setVideoMode(int mode) {
    if (mode == videoModeGraphics) {
        hardwareSetMode(DisplayMode::graphics);
        teletypeHome();
    } else if (mode == videoModeStartup) {
        hardwareSetMode(DisplayMode::startup);
    }
    webScreenChanged();
}

void biosSetVideoMode(uint8_t mode) {
    if (mode == biosModeGraphics) {
        setVideoMode(videoModeGraphics);
    } else if (mode == biosModeText80x25) {
        hardwareSetMode(DisplayMode::text);
        webScreenChanged();
    }
}

void screenUpdated() {
    webScreenChanged();
    webWaitFrame();
}
