/*
 * Draws console text into displayMemory as a BIOS teletype would. teletypePutByte acts on control
 * bytes and draws every other byte at a cursor shared by the file's functions. teletypeWrite feeds
 * it text, adding a carriage return before each newline. A line feed on the last row scrolls
 * displayMemory up by one text row.
 */
#include "platform/teletype.h"

#include <algorithm>
#include <cstring>

#include "platform/font.h"
#include "platform/video.h"

namespace {

TeletypeCursor cursor;

// Bytes in one row of text: glyphSize rows of screen pixels.
constexpr int textRowBytes = screenWidth * glyphSize;

void drawGlyph(uint8_t code, int row, int column) {
    const Glyph& glyph = cp437Font[code];
    uint8_t* cell = displayMemory.data() + row * textRowBytes + column * glyphSize;
    for (int y = 0; y < glyphSize; ++y) {
        for (int x = 0; x < glyphSize; ++x) {
            // The glyph byte's high bit is the leftmost pixel. Clear bits paint colour 0, so a
            // glyph replaces its whole cell.
            cell[y * screenWidth + x] = (glyph[y] & (0x80 >> x)) != 0 ? teletypeColour : 0;
        }
    }
}

void lineFeed() {
    if (cursor.row + 1 < teletypeRows) {
        ++cursor.row;
        return;
    }
    std::memmove(displayMemory.data(), displayMemory.data() + textRowBytes,
                 static_cast<size_t>(screenBytes - textRowBytes));
    // The cursor stays on the last row, which is now blank.
    std::fill(displayMemory.end() - textRowBytes, displayMemory.end(), uint8_t{0});
}

}  // namespace

void teletypeHome() {
    cursor = {};
}

TeletypeCursor teletypeCursor() {
    return cursor;
}

void teletypePutByte(uint8_t byte) {
    switch (byte) {
    case 7:
        return;
    case 8:
        cursor.column = std::max(0, cursor.column - 1);
        return;
    case 10:
        lineFeed();
        return;
    case 13:
        cursor.column = 0;
        return;
    default:
        break;
    }
    drawGlyph(byte, cursor.row, cursor.column);
    if (++cursor.column == teletypeColumns) {
        cursor.column = 0;
        lineFeed();
    }
}

void teletypeWrite(std::string_view text) {
    for (const char character : text) {
        if (character == '\n') {
            teletypePutByte(13);
        }
        teletypePutByte(static_cast<uint8_t>(character));
    }
}
