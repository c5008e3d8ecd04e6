// The program's whole contact with the display and keyboard hardware outside
// the console: the frame copy, the colour table, the border and the Esc test.
#pragma once

#include <array>
#include <cstdint>

// The picture of the 320x200 mode, which every frame fills whole.
inline constexpr int frameWidth = 320;
inline constexpr int frameHeight = 200;

// 320 columns by 200 rows, one palette index per byte, row-major, top row
// first: pixel (x, y) is byte 320 * y + x.
using FrameBuffer = std::array<uint8_t, frameWidth * frameHeight>;

// 256 entries of three bytes: blue, green, red, each 0 to 63.
using Palette = std::array<uint8_t, 768>;  // also declared, identically, by gif/gif_reader.h

// Copies the frame to the display memory, without waiting for the retrace.
void presentFrame(const FrameBuffer& frame);
// Loads all 256 entries into the DAC, entry by entry, red, green, blue.
void uploadPalette(const Palette& palette);
// True when the last byte the keyboard sent is Esc's make code.
bool escapeHeld();
// Sets the Overscan Color register; called from the timer callback only.
void setBorderColour(uint8_t paletteIndex);
