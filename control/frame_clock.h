// The program's only clock and its only link to the music: frameTick counts
// display frames and drives the one-frame border flash, musicSync arms the
// flash on the music's sync command, pollPlayStatus brings the music's
// position to the visual parts.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/music_player.h"

// Display frames since the timer callbacks were installed; written only by
// frameTick, read by the frame loops. Wraps modulo 2^32.
extern std::atomic<uint32_t> frameCount;

// Border colour to write at the next tick while 0 or more; negative when no
// write is pending. Touched only by the two callbacks.
extern std::atomic<int32_t> borderFlash;

// The program's copy of the play status: position, pattern, row and
// syncInfo, changed only by pollPlayStatus. loopCount is not copied.
extern PlayStatus playStatus;

// The sync parameter that flashes the border.
inline constexpr uint32_t borderSyncValue = 0x42;

// Timer callback, once per display frame just before the retrace.
void frameTick();
// Sync callback of the playing module.
void musicSync(uint32_t syncValue, uint32_t position, uint32_t row);
// Refreshes playStatus from the player; a failing query ends the program.
void pollPlayStatus();
