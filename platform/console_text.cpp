// The program's console text, printed by one rule on every platform: the
// whole text, never cut; to the platform's console; and in mode 13h drawn
// on the screen as the BIOS teletype draws it.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/hardware.h"
#include "platform/platform_hooks.h"
#include "platform/teletype.h"

namespace {

void showText(ConsoleCall call, std::string_view text) {
    platformConsoleText(call, text);
    if (hardwareMode() != DisplayMode::graphics) {
        return;
    }
    teletypeWrite(text);
    if (call == ConsoleCall::line) {
        teletypeWrite("\n");
    }
    platformScreenChanged();
}

void writeUtf8(std::string_view text) {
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
        showText(ConsoleCall::print, {text.data(), static_cast<size_t>(length)});
        return;
    }
    // Longer than the buffer: formatted again into one that holds it all.
    std::vector<char> longer(static_cast<size_t>(length) + 1);
    va_start(arguments, format);
    (void)std::vsnprintf(longer.data(), longer.size(), format, arguments);
    va_end(arguments);
    showText(ConsoleCall::print, {longer.data(), static_cast<size_t>(length)});
}

void consoleLine(const char* text) {
    showText(ConsoleCall::line, text);
}

void printToStandardOutput(ConsoleCall call, std::string_view text) {
    writeUtf8(text);
    if (call == ConsoleCall::line) {
        writeUtf8("\n");
    }
}
