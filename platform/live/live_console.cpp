// Console, keyboard and timing services: text to standard output, keys
// from the terminal before the window exists and from the window afterwards.
#include <cstdio>
#include <string_view>

#include "platform/console.h"
#include "platform/live/terminal.h"
#include "platform/live/window.h"
#include "platform/platform_hooks.h"

namespace {

// A key from the terminal while no window exists. With no terminal, or once
// its input has ended, no key can ever come: that reads as Esc, so that a
// question waiting for a key ends the program instead of hanging.
int terminalKey() {
    const int code = terminalReadKey(-1);
    return code >= 0 ? code : 27;
}

}  // namespace

void consoleUnbuffered() {
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
}

// Console text goes to the terminal; the window shows it through the screen.
void platformConsoleText(ConsoleCall call, std::string_view text) {
    printToStandardOutput(call, text);
}

void platformScreenChanged() {
    windowScreenChanged();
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
