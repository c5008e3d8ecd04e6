// The entry point: start-up of the music player, the frame clock and the
// display, the disclaimer, the show, and the teardown in a fixed order.
#pragma once

#include <cstdint>
#include <string_view>

#include "control/music_session.h"

inline constexpr uint32_t fallbackFrameRate = 70000;
inline constexpr uint32_t disclaimerMilliseconds = 2000;
inline constexpr int escapeKey = 27;

// The disclaimer in code page 437 (0x84 is a-umlaut, 0x94 o-umlaut): eight
// lines, 293 bytes, line-printed so that one more newline follows.
inline constexpr char disclaimerText[] =
    " OBS! Detta demo \x84r ingen politisk \n"
    " propaganda och har inget politiskt \n"
    " budskap. Detta \x84r ett verk av \n"
    " konstn\x84rlig art, och eventuella \n"
    " liknelser och sammantr\x84"
    "ffanden \n"
    " \x84r helt slumpm\x84ssiga. Vi ansvarar inte  f\x94r eventuella f\x94ljder av att uppleva \n"
    " detta demo.\n"
    " Tryck ESC f\x94r att avsluta.\n";
static_assert(std::string_view(disclaimerText).size() == 293);

// Runs the whole program; returns the exit code.
int demoMain(int argc, char** argv);
