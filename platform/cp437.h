// Code page 437, the character set of the PC's BIOS and console, and its
// conversion to and from Unicode (UTF-8 on a modern terminal).
#pragma once

#include <array>
#include <cstdint>
#include <span>

// The Unicode character each byte stands for as a glyph on the screen
// (0x01 is a smiling face, 0x84 is a-umlaut, 0xC9 a double box corner).
extern const std::array<char32_t, 256> cp437Unicode;

// The UTF-8 bytes for one code page 437 byte, written to out; returns how
// many (1 to 3). Control bytes (below 0x20, and 0x7F) and ASCII pass
// unchanged, so that newlines stay newlines on a terminal.
int cp437ToUtf8(uint8_t byte, std::span<char, 3> out);

// The code page 437 byte of a Unicode character, -1 when it has none.
int cp437FromUnicode(char32_t character);
