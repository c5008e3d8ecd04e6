// The I/O ports the program touches: VGA DAC (0x3C8, 0x3C9), Input Status 1
// (0x3DA), attribute controller (0x3C0) and the keyboard controller's data
// port (0x60).
#pragma once

#include <cstdint>

inline constexpr uint16_t portDacWriteIndex = 0x3C8;
inline constexpr uint16_t portDacData = 0x3C9;
inline constexpr uint16_t portInputStatus1 = 0x3DA;
inline constexpr uint16_t portAttributeController = 0x3C0;
inline constexpr uint16_t portKeyboardData = 0x60;

uint8_t readPort(uint16_t port);
void writePort(uint16_t port, uint8_t value);
