// The sound setup screens: two menus, the output device (or "No sound") and
// the mixing rate. Up and Down or a digit move the choice, Enter takes it,
// Esc cancels. On a terminal the keys come through the raw terminal, which
// is restored when the screens end (its output processing stays on, so a
// newline also returns to column 0). Without a terminal (a start from a
// desktop launcher) the same menus are text screens in the window.
#include <SDL2/SDL.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/live/live.h"
#include "platform/live/setup_menu.h"
#include "platform/live/sound.h"
#include "platform/live/terminal.h"
#include "platform/music_engine.h"
#include "platform/music_player.h"

namespace {

constexpr size_t maxDevices = 30;
constexpr std::array<int, 4> mixingRates = {22050, 32000, 44100, 48000};

void write(const std::string& text) {
    (void)std::fwrite(text.data(), 1, text.size(), stdout);
    (void)std::fflush(stdout);
}

enum class MenuResult { chosen, cancelled, inputClosed };

// Where the menus are shown and the keys come from.
struct SetupSurface {
    // The key read's codes; negative when no key will ever come.
    int (*readKey)();
    // The menu as it is now; moved: only the choice changed since the last call.
    void (*show)(const SetupMenu& menu, bool moved);
};

// The terminal: the lines are written once and redrawn in place.
int terminalMenuKey() {
    const int key = terminalReadKey(-1);
    return key == terminalInputClosed || key == terminalTimedOut ? -1 : key;
}

void terminalShow(const SetupMenu& menu, bool moved) {
    if (!moved) {
        std::string text = "\n " + menu.title + "\n";
        for (size_t i = 0; i < menu.items.size(); ++i) {
            text += menuLine(menu, i) + "\n";
        }
        write(text + "\n    " + setupMenuHint + "\n");
        return;
    }
    // Up to the first item's line (past the hint and the blank line),
    // rewrite the items, back down to where the cursor was.
    std::string redraw = "\x1b[" + std::to_string(menu.items.size() + 2) + "A";
    for (size_t i = 0; i < menu.items.size(); ++i) {
        redraw += "\r\x1b[2K" + menuLine(menu, i) + "\n";
    }
    write(redraw + "\x1b[2B");
}

// The window: the whole text screen drawn again for every change.
TextScreen windowScreen;

void windowShow(const SetupMenu& menu, bool /*moved*/) {
    drawSetupMenu(menu, windowScreen);
    liveTextScreenShow(windowScreen);
}

MenuResult runMenu(const SetupSurface& surface, SetupMenu& menu) {
    surface.show(menu, false);
    for (;;) {
        const int code = surface.readKey();
        if (code < 0) {
            return MenuResult::inputClosed;
        }
        const int scanCode = code == 0 ? surface.readKey() : 0;
        if (scanCode < 0) {
            return MenuResult::inputClosed;
        }
        switch (menuKey(menu, code, scanCode)) {
        case MenuAnswer::cancelled:
            return MenuResult::cancelled;
        case MenuAnswer::chosen:
            return MenuResult::chosen;
        case MenuAnswer::moved:
            surface.show(menu, true);
            break;
        case MenuAnswer::unchanged:
            break;
        }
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

// The menus one after the other; 1 with the configuration set, else 0 with
// the player's last error set (0 for a cancel).
int runScreens(const SetupSurface& surface) {
    const std::vector<std::string> devices = outputDevices();
    SetupMenu menu;
    menu.heading = "Sound setup";
    if (liveDetectionProblem()[0] != '\0') {
        menu.note = std::string("(no sound output was found: ") + liveDetectionProblem() + ")";
    }
    menu.title = "Output device";
    menu.items = {"Default output device"};
    menu.items.insert(menu.items.end(), devices.begin(), devices.end());
    menu.items.emplace_back("No sound");
    menu.chosen = liveDetectionProblem()[0] != '\0' ? menu.items.size() - 1 : 0;
    MenuResult result = runMenu(surface, menu);
    const size_t device = menu.chosen;
    const std::vector<std::string> deviceItems = menu.items;
    LiveSoundConfig config;
    config.sound = device + 1 < deviceItems.size();
    if (result == MenuResult::chosen && config.sound) {
        if (device > 0) {
            (void)std::snprintf(config.device.data(), config.device.size(), "%s", deviceItems[device].c_str());
        }
        menu.title = "Mixing rate";
        menu.items.clear();
        menu.chosen = 0;
        for (size_t i = 0; i < mixingRates.size(); ++i) {
            menu.items.push_back(std::to_string(mixingRates[i]) + " Hz");
            if (mixingRates[i] == liveDefaultMixingRate) {
                menu.chosen = i;
            }
        }
        result = runMenu(surface, menu);
        config.mixingRate = mixingRates[menu.chosen];
    }
    if (result == MenuResult::cancelled) {
        engineClearError();  // a cancel is no error
        return 0;
    }
    if (result == MenuResult::inputClosed) {
        engineFail(playerErrorTerminal, "The sound setup screens lost their terminal (end of input)");
        return 0;
    }
    setLiveSoundConfig(config);
    engineClearError();  // an accepted configuration leaves no error behind
    return 1;
}

std::string summary(const LiveSoundConfig& config) {
    if (!config.sound) {
        return "No sound";
    }
    return std::string(config.device[0] != '\0' ? config.device.data() : "Default output device") + ", " +
           std::to_string(config.mixingRate) + " Hz";
}

int terminalScreens() {
    std::string heading = "\nSound setup\n";
    if (liveDetectionProblem()[0] != '\0') {
        heading += std::string("(no sound output was found: ") + liveDetectionProblem() + ")\n";
    }
    write(heading);
    const int result = runScreens({terminalMenuKey, terminalShow});
    terminalRestore();
    if (result != 0) {
        write("\nSound: " + summary(liveSoundConfig()) + "\n\n");
    } else if (engineLastError() == 0) {
        write("\n");
    }
    return result;
}

int windowScreens() {
    const int result = runScreens({liveTextScreenReadKey, windowShow});
    liveTextScreenEnd();
    return result;
}

}  // namespace

int playerSetupScreens() {
    if (terminalInteractive() && terminalEnterRaw()) {
        return terminalScreens();
    }
    if (liveTextScreensAvailable()) {
        return windowScreens();
    }
    return failWithoutTerminal();
}
