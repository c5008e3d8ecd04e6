// Part two of the show: the environment-mapped star turning and swaying in
// front of a fixed backdrop until the music wraps to its first order
// position or Esc is held.
#pragma once

#include <cstdint>
#include <span>

#include "effects/parttwo/env_fill.h"

// What part two's set-up leaves for its frames: the backdrop block, taken
// from the heap and given back by releasePartTwo, and the program-wide
// texture.
struct PartTwoPictures {
    std::span<uint8_t> backdrop;
    const EnvTexture* texture = nullptr;
};

// Part two's set-up, which ends nothing: builds sineTable, takes a block of
// 65536 bytes, black where the picture does not reach, loads "plobak.gif"
// into it (at most 65536 pixels) and "plo1.gif" into the texture (256 pixels
// wide, at least 256 rows, at most the texture's storage), then uploads the
// texture's colours, which show the backdrop too. Null when all is there;
// otherwise the line part two prints, with the block already given back.
const char* loadPartTwo(PartTwoPictures& pictures);
// Gives the backdrop block back.
void releasePartTwo(PartTwoPictures& pictures);

// Called once, after part one, with the display in the 320x200 mode, the
// music playing and the frame clock counting. Returns when the part ends; a
// picture that cannot be had ends the program (exit code 1) with the start-up
// video mode restored and the sound stopped.
void runPartTwo();
