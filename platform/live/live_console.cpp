// Console, keyboard and timing services: text to standard output as UTF-8
// (and, in mode 13h, onto the screen as the BIOS draws it), keys from the
// terminal before the window exists and from the window afterwards.
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/hardware.h"
#include "platform/live/terminal.h"
#include "platform/live/window.h"
#include "platform/teletype.h"

namespace {

void writeConsole(std::string_view text) {
    std::array<char, 1024> utf8;
    size_t used = 0;
    for (const char byte : text) {
        if (used + 3 > utf8.size()) {
            (void)std::fwrite(utf8.data(), 1, used, stdout);
            used = 0;
        }
        used += static_cast<size_t>(cp437ToUtf8(static_cast<uint8_t>(byte), std::span<char, 3>(utf8.data() + used, 3)));
    }
    (void)std::fwrite(utf8.data(), 1, used, stdout);
    if (hardwareMode() == DisplayMode::graphics) {
        teletypeWrite(text);
        windowScreenChanged();
    }
}

// A key from the terminal while no window exists. With no terminal, or once
// its input has ended, no key can ever come: that reads as Esc, so that a
// question waiting for a key ends the program instead of hanging.
int terminalKey() {
    const int code = terminalReadKey(-1);
    return code >= 0 ? code : 27;
}

}  // namespace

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
    terminalCheckSignals();
    if (windowIsOpen()) {
        return windowKeyWaiting() ? 1 : 0;
    }
    return terminalKeyWaiting() ? 1 : 0;
}

int consoleReadKey() {
    terminalCheckSignals();
    return windowIsOpen() ? windowReadKey() : terminalKey();
}

void delayMs(uint32_t milliseconds) {
    windowWait(milliseconds);
}
