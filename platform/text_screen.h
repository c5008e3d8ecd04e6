// The PC's 80x25 text mode: a character (code page 437) and an attribute
// per cell, drawn with the console font's 8x8 glyphs into a frame as the VGA
// shows it. Screens drawn by the platform itself (the sound setup screens
// in the window) use it; the window shows the frame like any other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/picture_plan.h"

inline constexpr int textColumns = 80;
inline constexpr int textRows = 25;

// The PC's sixteen text colours: entries 0 to 15 of the VGA's default
// colour table.
enum TextColour : uint8_t {
    textBlack, textBlue, textGreen, textCyan, textRed, textMagenta, textBrown, textLightGrey,
    textDarkGrey, textLightBlue, textLightGreen, textLightCyan, textLightRed, textLightMagenta, textYellow,
    textWhite,
};

// An attribute: the foreground colour in bits 0 to 3, the background in
// bits 4 to 6. Bit 7 (blinking) is not used by these screens and is shown
// steady.
constexpr uint8_t textAttribute(TextColour foreground, TextColour background) {
    return static_cast<uint8_t>((background & 7) << 4 | foreground);
}

struct TextCell {
    uint8_t character = ' ';
    uint8_t attribute = textAttribute(textLightGrey, textBlack);
    bool operator==(const TextCell&) const = default;
};

// Row after row, the top row first.
using TextScreen = std::array<TextCell, static_cast<size_t>(textColumns) * textRows>;

// Where the cell at (row, column) is in a TextScreen.
constexpr size_t textCellIndex(int row, int column) {
    return static_cast<size_t>(row) * textColumns + static_cast<size_t>(column);
}

// Every cell blank in that attribute.
void textClear(TextScreen& screen, uint8_t attribute);
// Text from (row, column) to the right, cut at the end of the row; cells
// outside the screen are left alone.
void textWrite(TextScreen& screen, int row, int column, std::string_view text, uint8_t attribute);
// A rectangle of cells set to one character and attribute, cut at the screen's edges.
void textFill(TextScreen& screen, int row, int column, int width, int height, uint8_t character,
              uint8_t attribute);
// A double-lined box around the rectangle's edge cells, its inside blank.
void textBox(TextScreen& screen, int row, int column, int width, int height, uint8_t attribute);

// The frame: 640x200 pixels of glyphs inside a border band of 8 columns and
// 4 rows (the overscan of the 640-dot text timing, rows as in mode 13h), the
// same picture shape as mode 13h with pixels half as wide.
inline constexpr int textBandColumns = 8;
inline constexpr int textBandRows = 4;
inline constexpr int textFrameWidth = textColumns * 8 + 2 * textBandColumns;  // 656
inline constexpr int textFrameHeight = textRows * 8 + 2 * textBandRows;       // 208
inline constexpr size_t textFrameBytes = static_cast<size_t>(textFrameWidth) * textFrameHeight;
inline constexpr FrameShape textFrameShape{textFrameWidth, textFrameHeight, 5, 12};

using TextFrame = std::span<uint8_t, textFrameBytes>;

// The frame of palette indices (0 to 15, the text colours), the band in
// colour 0.
void composeTextFrame(const TextScreen& screen, TextFrame frame);
