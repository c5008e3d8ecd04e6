// Console text on the 320x200 256-colour screen, drawn as the PC BIOS
// teletype output draws it: 8x8 glyphs of the console font, 40 columns by 25
// rows, written into displayMemory.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int teletypeColumns = 40;
inline constexpr int teletypeRows = 25;
// Light grey in the default colour table: the colour DOS hands the BIOS for
// console output. The rest of a character's cell becomes colour 0.
inline constexpr uint8_t teletypeColour = 7;

struct TeletypeCursor {
    int row = 0;
    int column = 0;
};

// Cursor to the top left corner, as setting a video mode leaves it.
void teletypeHome();
TeletypeCursor teletypeCursor();

// One byte as the BIOS teletype function takes it: 7 (bell) draws nothing, 8
// moves back one column, 10 moves down one row, 13 goes to column 0, any
// other byte is drawn at the cursor, which then moves on and wraps to the
// next row after column 39. Moving down from the last row scrolls the screen
// up by one row of text; the new bottom row is colour 0.
void teletypePutByte(uint8_t byte);

// Text as the C library's console output hands it to the BIOS: each newline
// becomes a carriage return and a line feed.
void teletypeWrite(std::string_view text);
