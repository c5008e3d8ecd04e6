// The sound setup screens on the terminal.
#include <unistd.h>

#include "platform/live/sound.h"
#include "platform/music_player.h"
#include "platform/player_core.h"

int playerSetupScreens() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        coreFail(playerErrorNoTerminal,
                 "The sound setup screens need an interactive terminal (standard input and output are not one)");
        return 0;
    }
    coreFail(playerErrorTerminal, "The sound setup screens are not available yet");
    return 0;
}
