// Video modes and the display memory of the 320x200 256-colour mode.
#pragma once

#include <array>
#include <cstdint>

// Mode numbers of the graphics library's set-video-mode.
inline constexpr int videoModeGraphics = 19;  // 320x200, 256 colours
inline constexpr int videoModeStartup = -1;   // the mode in force at program start

// Mode numbers of BIOS video interrupt 10h, function 00h.
inline constexpr uint8_t biosModeText80x25 = 0x03;
inline constexpr uint8_t biosModeGraphics = 0x13;

inline constexpr int screenWidth = 320;
inline constexpr int screenHeight = 200;
inline constexpr int screenBytes = screenWidth * screenHeight;

// The display memory of mode 13h: pixel (x, y) is byte 320 * y + x.
using Screen = std::array<uint8_t, screenBytes>;
extern Screen displayMemory;

// Graphics library call: 19 or -1.
void setVideoMode(int mode);
// BIOS video interrupt 10h with AH = 00h and AL = mode.
void biosSetVideoMode(uint8_t mode);
// Tells the display that the program has just written a whole picture to
// displayMemory. What is written is shown from then on; this call never
// waits for the retrace.
void screenUpdated();
