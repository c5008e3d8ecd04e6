// Part one of the show: a tall backdrop picture scrolls upwards through the
// view, one row every four display frames, behind a band of 250 slanted
// lines that ripples like a wave. Line i is textured with row i of a small
// sprite picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "display/screen.h"

inline constexpr int waveLineCount = 250;
inline constexpr int spriteRowBytes = 100;
// The sprite picture (100 wide) at the start, zeros after it. The lines read
// texels up to byte 249 * 100 + 111, so every line reads inside.
inline constexpr std::size_t spriteBytes = 25100;
// The backdrop is as wide as the frame, so a window of it is one block copy.
inline constexpr int backdropRowBytes = frameWidth;
inline constexpr std::size_t backdropBytes = 900000;
// Rows of the backdrop below its picture show this palette entry.
inline constexpr uint8_t backdropFill = 255;
// The last whole 200-row window of the backdrop; the scroll stops there.
inline constexpr uint32_t lastWindowRow = (backdropBytes - sizeof(FrameBuffer)) / backdropRowBytes;
static_assert(lastWindowRow == 2612);
// The music's order position at which part one ends.
inline constexpr uint32_t partOneEndPosition = 6;

// The sprite picture the show gives part one, and the backdrop picture.
inline constexpr const char* showSpriteFileName = "klumm2.gif";
inline constexpr const char* backdropFileName = "bg.gif";

using SpriteBuffer = std::span<const uint8_t, spriteBytes>;
using BackdropBuffer = std::span<const uint8_t, backdropBytes>;

// Part one's three heap buffers. Taken by loadPartOne and never released:
// program-wide, so that they stay reachable until the program ends.
struct PartOneBuffers {
    FrameBuffer* frame = nullptr;
    uint8_t* sprite = nullptr;    // spriteBytes
    uint8_t* backdrop = nullptr;  // backdropBytes
};
extern PartOneBuffers partOneBuffers;

enum class PartOneFailure { none, noMemory, pictureUnreadable };

// What part one's set-up ran into; picture names the file that could not be
// read.
struct PartOneLoad {
    PartOneFailure failure = PartOneFailure::none;
    const char* picture = nullptr;
};

// Part one's set-up, which ends nothing: builds waveTable, takes the three
// buffers (frame, sprite, backdrop, each tested as it is taken), loads the
// sprite picture and uploads its colours, the ones shown, then fills the
// backdrop with colour 255 and loads "bg.gif" into it. A picture larger than
// its buffer keeps what fits. Stops at the first failure.
PartOneLoad loadPartOne(const char* spriteFileName);
// Prints the message part one gives for a failed set-up.
void printPartOneFailure(const PartOneLoad& load);

// Sets up (after a failure the player is closed, the start-up video mode
// restored, the part's message printed and the program ended with exit code
// 1), then runs frames until the music reaches position 6 or Esc is held.
void runPartOne(const char* spriteFileName);

// A Bresenham line from (x0, y0) to (x1, y1), every step drawn two pixels
// high: texels[k] goes to the pixel of step k (k = 1 to count) and to the
// pixel one row above it. texels[0] is never read. Pixels outside the frame
// are left out, and the line stops where the texels end.
void drawTexturedLine(FrameBuffer& frame, int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                      std::span<const uint8_t> texels);

// The backdrop row shown at the top of the view: one row per four frames
// since startFrame, standing still at the last whole window.
uint32_t windowStartRow(uint32_t frameCount, uint32_t startFrame);

// One frame: the 200 backdrop rows from windowRow on (at most lastWindowRow),
// then the 250 lines with wave phase t (only t modulo 256 counts).
void composePartOneFrame(FrameBuffer& frame, BackdropBuffer backdrop, SpriteBuffer sprite, uint32_t t,
                         uint32_t windowRow);
