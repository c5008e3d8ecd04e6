// The sound setup screens: two menus on the terminal, the output device (or
// "No sound") and the mixing rate. Up and Down or a digit move the choice,
// Enter takes it, Esc cancels. The keys come through the raw terminal, which
// is restored when the screens end; its output processing stays on, so a
// newline also returns to column 0.
#include <SDL2/SDL.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/live/sound.h"
#include "platform/live/terminal.h"
#include "platform/music_player.h"
#include "platform/music_engine.h"

namespace {

constexpr int keyEnter = 13;
constexpr int keyEscape = 27;
constexpr int scanUp = 0x48;
constexpr int scanDown = 0x50;
constexpr size_t maxDevices = 30;
constexpr std::array<int, 4> mixingRates = {22050, 32000, 44100, 48000};

void write(const std::string& text) {
    (void)std::fwrite(text.data(), 1, text.size(), stdout);
    (void)std::fflush(stdout);
}

std::string menuLine(const std::vector<std::string>& items, size_t index, size_t chosen) {
    std::string line = index == chosen ? "  > " : "    ";
    line += index < 9 ? std::to_string(index + 1) + "  " : "   ";
    return line + items[index];
}

enum class MenuResult { chosen, cancelled, inputClosed };

// Shows the items with the choice marked and lets the keys move it; the
// lines are redrawn in place.
MenuResult runMenu(const std::string& title, const std::vector<std::string>& items, size_t& chosen) {
    std::string text = "\n " + title + "\n";
    for (size_t i = 0; i < items.size(); ++i) {
        text += menuLine(items, i, chosen) + "\n";
    }
    write(text + "\n    Up/Down or a digit to choose, Enter to accept, Esc to cancel\n");
    for (;;) {
        const int key = terminalReadKey(-1);
        size_t next = chosen;
        if (key == terminalInputClosed || key == terminalTimedOut) {
            return MenuResult::inputClosed;
        }
        if (key == keyEscape) {
            return MenuResult::cancelled;
        }
        if (key == keyEnter) {
            return MenuResult::chosen;
        }
        if (key == 0) {
            const int scanCode = terminalReadKey(-1);
            if (scanCode == scanUp && chosen > 0) {
                next = chosen - 1;
            } else if (scanCode == scanDown && chosen + 1 < items.size()) {
                next = chosen + 1;
            }
        } else if (key >= '1' && key <= '9' && static_cast<size_t>(key - '1') < items.size()) {
            next = static_cast<size_t>(key - '1');
        }
        if (next == chosen) {
            continue;
        }
        // Up to the first item's line (past the hint and the blank line),
        // rewrite the items, back down to where the cursor was.
        const size_t up = items.size() + 2;
        std::string redraw = "\x1b[" + std::to_string(up) + "A";
        for (size_t i = 0; i < items.size(); ++i) {
            redraw += "\r\x1b[2K" + menuLine(items, i, next) + "\n";
        }
        redraw += "\x1b[2B";
        chosen = next;
        write(redraw);
    }
}

// The output devices SDL lists, after "the default one".
std::vector<std::string> outputDevices() {
    std::vector<std::string> devices;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return devices;
    }
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count && devices.size() < maxDevices; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (name != nullptr && name[0] != '\0') {
            devices.emplace_back(name);
        }
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return devices;
}

int failWithoutTerminal() {
    if (liveDetectionProblem()[0] != '\0') {
        engineFail(playerErrorNoTerminal,
                 "No sound output device could be opened (%s), and the sound setup screens need an "
                 "interactive terminal. Run it in a terminal to choose \"No sound\", or with "
                 "SDL_AUDIODRIVER=dummy to run without sound output.",
                 liveDetectionProblem());
    } else {
        engineFail(playerErrorNoTerminal,
                 "The sound setup screens need an interactive terminal. Run it in a terminal, or "
                 "without arguments to use the default sound output.");
    }
    return 0;
}

int endScreens(MenuResult result) {
    terminalRestore();
    if (result == MenuResult::cancelled) {
        write("\n");
        engineClearError();  // a cancel is no error
        return 0;
    }
    engineFail(playerErrorTerminal, "The sound setup screens lost their terminal (end of input)");
    return 0;
}

}  // namespace

int playerSetupScreens() {
    if (!terminalInteractive() || !terminalEnterRaw()) {
        return failWithoutTerminal();
    }
    std::string heading = "\nSound setup\n";
    if (liveDetectionProblem()[0] != '\0') {
        heading += std::string("(no sound output was found: ") + liveDetectionProblem() + ")\n";
    }
    write(heading);

    const std::vector<std::string> devices = outputDevices();
    std::vector<std::string> items = {"Default output device"};
    items.insert(items.end(), devices.begin(), devices.end());
    items.emplace_back("No sound");
    size_t device = liveDetectionProblem()[0] != '\0' ? items.size() - 1 : 0;
    MenuResult result = runMenu("Output device", items, device);
    if (result != MenuResult::chosen) {
        return endScreens(result);
    }
    LiveSoundConfig config;
    config.sound = device + 1 < items.size();
    if (device > 0 && config.sound) {
        (void)std::snprintf(config.device.data(), config.device.size(), "%s", items[device].c_str());
    }
    if (config.sound) {
        std::vector<std::string> rates;
        size_t rate = 0;
        for (size_t i = 0; i < mixingRates.size(); ++i) {
            rates.push_back(std::to_string(mixingRates[i]) + " Hz");
            if (mixingRates[i] == liveDefaultMixingRate) {
                rate = i;
            }
        }
        result = runMenu("Mixing rate", rates, rate);
        if (result != MenuResult::chosen) {
            return endScreens(result);
        }
        config.mixingRate = mixingRates[rate];
    }
    terminalRestore();
    write("\nSound: " + (config.sound ? items[device] + ", " + std::to_string(config.mixingRate) + " Hz" : "No sound") +
          "\n\n");
    setLiveSoundConfig(config);
    return 1;
}
