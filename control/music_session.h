// The music as the program holds it: the timer rate, the module and the
// play handle that start-up sets, and the one exit for every failing player
// operation. Below the frame clock and the run sequence, which both use it.
#pragma once

#include <cstdint>

#include "platform/music_player.h"

// Set once during start-up.
extern uint32_t frameRate;       // milli-Hz at which frameTick is called
extern MusicModule musicModule;  // the loaded "intern2.xm"
extern uint32_t playHandle;      // the playing instance of musicModule

// The one exit for every failing player operation: 80x25 text mode, the
// player's message, player shut down, exit code 255.
[[noreturn]] void fatalMusicError();
