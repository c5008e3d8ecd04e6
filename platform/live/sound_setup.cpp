// The sound setup screens on the terminal.
#include <unistd.h>

#include "platform/live/sound.h"
#include "platform/music_player.h"
#include "platform/player_core.h"

int playerSetupScreens() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        if (liveDetectionProblem()[0] != '\0') {
            coreFail(playerErrorNoTerminal,
                     "No sound output device could be opened (%s), and the sound setup screens need an "
                     "interactive terminal. Run it in a terminal to choose \"No sound\", or with "
                     "SDL_AUDIODRIVER=dummy to run without sound output.",
                     liveDetectionProblem());
        } else {
            coreFail(playerErrorNoTerminal,
                     "The sound setup screens need an interactive terminal. Run it in a terminal, or "
                     "without arguments to use the default sound output.");
        }
        return 0;
    }
    coreFail(playerErrorTerminal, "The sound setup screens are not available yet");
    return 0;
}
