/*
 * Keeps an 80x25 grid of character and attribute cells and turns it into a frame of palette
 * indices. textWrite, textFill and textBox all place cells through put, which drops any position
 * outside the grid, so text and rectangles may hang over the edges. composeTextFrame reads every
 * cell, takes its 8x8 glyph, and paints each glyph bit in the cell's foreground or background
 * inside the border band.
 */
#include "platform/text_screen.h"

#include <algorithm>

#include "platform/font.h"

namespace {

constexpr uint8_t boxTopLeft = 0xC9;
constexpr uint8_t boxTopRight = 0xBB;
constexpr uint8_t boxBottomLeft = 0xC8;
constexpr uint8_t boxBottomRight = 0xBC;
constexpr uint8_t boxAcross = 0xCD;
constexpr uint8_t boxDown = 0xBA;

void put(TextScreen& screen, int row, int column, uint8_t character, uint8_t attribute) {
    // Clipping here lets callers pass negative or too-large positions with no checks of their own.
    if (row >= 0 && row < textRows && column >= 0 && column < textColumns) {
        screen[textCellIndex(row, column)] = {character, attribute};
    }
}

}  // namespace

void textClear(TextScreen& screen, uint8_t attribute) {
    screen.fill({' ', attribute});
}

void textWrite(TextScreen& screen, int row, int column, std::string_view text, uint8_t attribute) {
    for (const char character : text) {
        // The column advances even for dropped characters, so text begun at column -3 shows from
        // its fourth character at column 0.
        put(screen, row, column++, static_cast<uint8_t>(character), attribute);
    }
}

void textFill(TextScreen& screen, int row, int column, int width, int height, uint8_t character,
              uint8_t attribute) {
    for (int y = row; y < row + height; ++y) {
        for (int x = column; x < column + width; ++x) {
            put(screen, y, x, character, attribute);
        }
    }
}

void textBox(TextScreen& screen, int row, int column, int width, int height, uint8_t attribute) {
    // A width of 2 leaves room for the corners only: width - 2 is 0, so the edge fills below write
    // nothing.
    if (width < 2 || height < 2) {
        return;
    }
    // Blanking the whole rectangle first clears its inside; the edges come next, and the corners
    // last so they replace the edge lines' end cells.
    textFill(screen, row, column, width, height, ' ', attribute);
    textFill(screen, row, column + 1, width - 2, 1, boxAcross, attribute);
    textFill(screen, row + height - 1, column + 1, width - 2, 1, boxAcross, attribute);
    textFill(screen, row + 1, column, 1, height - 2, boxDown, attribute);
    textFill(screen, row + 1, column + width - 1, 1, height - 2, boxDown, attribute);
    put(screen, row, column, boxTopLeft, attribute);
    put(screen, row, column + width - 1, boxTopRight, attribute);
    put(screen, row + height - 1, column, boxBottomLeft, attribute);
    put(screen, row + height - 1, column + width - 1, boxBottomRight, attribute);
}

void composeTextFrame(const TextScreen& screen, TextFrame frame) {
    // Zeroing the whole frame gives the border band colour 0, since the cell loop writes only the
    // glyph area.
    std::fill(frame.begin(), frame.end(), uint8_t{0});
    for (int row = 0; row < textRows; ++row) {
        for (int column = 0; column < textColumns; ++column) {
            const TextCell& cell = screen[textCellIndex(row, column)];
            const Glyph& glyph = cp437Font[cell.character];
            const auto foreground = static_cast<uint8_t>(cell.attribute & 0x0F);
            // Masking to three bits drops the blink bit, so a blinking attribute shows a steady
            // background.
            const auto background = static_cast<uint8_t>((cell.attribute >> 4) & 0x07);
            // For row 1, column 2 the cell starts at (4 + 8) * 656 + 8 + 16 = 7896.
            uint8_t* pixel = frame.data() + static_cast<size_t>(textBandRows + row * glyphSize) * textFrameWidth +
                             textBandColumns + column * glyphSize;
            for (int y = 0; y < glyphSize; ++y, pixel += textFrameWidth) {
                for (int x = 0; x < glyphSize; ++x) {
                    // The glyph byte's top bit is the leftmost pixel.
                    pixel[x] = (glyph[static_cast<size_t>(y)] & (0x80 >> x)) != 0 ? foreground : background;
                }
            }
        }
    }
}
