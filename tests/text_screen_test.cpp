// 80x25 text screens: cells written and clipped, and the frame the VGA
// shows of them (glyphs of the console font in the attribute's colours
// inside the border band).
#include <gtest/gtest.h>

#include <string>

#include "platform/font.h"
#include "platform/text_screen.h"

namespace {

// Goes through textCellIndex, so the tests read cells with the screen's own row and column mapping
// rather than assuming row * 80 + column.
TextCell cellAt(const TextScreen& screen, int row, int column) {
    return screen[textCellIndex(row, column)];
}

TEST(TextScreen, WritesStayInsideTheScreenAndNeverWrap) {
    TextScreen screen;
    textClear(screen, 0x17);
    const uint8_t attribute = textAttribute(textYellow, textRed);
    textWrite(screen, 3, 78, "abc", attribute);    // cut at the row's end
    textWrite(screen, 5, -2, "xyz", attribute);    // starts off the left edge
    textWrite(screen, 25, 0, "below", attribute);  // off the screen
    // A 5 by 5 fill from row 23, column 79 keeps only the column-79 cells of rows 23 and 24, and
    // nothing wraps to column 0.
    textFill(screen, 23, 79, 5, 5, '#', attribute);
    EXPECT_EQ(cellAt(screen, 3, 78), (TextCell{'a', attribute}));
    EXPECT_EQ(cellAt(screen, 3, 79), (TextCell{'b', attribute}));
    // Row 4 still holds the cleared blank with 0x17, so the 'c' cut from row 3 did not wrap onto
    // the next row.
    EXPECT_EQ(cellAt(screen, 4, 0), (TextCell{' ', 0x17}));
    EXPECT_EQ(cellAt(screen, 5, 0), (TextCell{'z', attribute}));
    EXPECT_EQ(cellAt(screen, 23, 79), (TextCell{'#', attribute}));
    EXPECT_EQ(cellAt(screen, 24, 79), (TextCell{'#', attribute}));
    // Cells with the new attribute are a and b, then z, none from "below" and two from the fill, 5
    // in all. Any wrapped or misplaced character would raise the count.
    int written = 0;
    for (const TextCell& cell : screen) {
        written += cell.attribute == attribute ? 1 : 0;
    }
    EXPECT_EQ(written, 5);
}

TEST(TextScreen, BoxesHaveDoubleLinesAroundABlankInside) {
    TextScreen screen;
    textClear(screen, 0x07);
    textWrite(screen, 11, 11, "old", 0x07);
    // The 4 by 3 box covers "old" at (11,11) to (11,13), and the expected middle row shows the two
    // inner cells blanked between the drawn sides.
    textBox(screen, 10, 10, 4, 3, 0x1F);
    const char* expected[] = {"\xC9\xCD\xCD\xBB", "\xBA  \xBA", "\xC8\xCD\xCD\xBC"};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // The cast keeps bytes above 0x7F positive where char is signed.
            EXPECT_EQ(cellAt(screen, 10 + row, 10 + column),
                      (TextCell{static_cast<uint8_t>(expected[row][column]), 0x1F}))
                << row << "," << column;
        }
    }
}

TEST(TextScreen, FrameShowsEachCellsGlyphInItsColoursInsideTheBand) {
    TextScreen screen;
    textClear(screen, textAttribute(textLightGrey, textBlack));
    const struct {
        int row, column;
        uint8_t character, attribute, foreground, background;
    } cells[] = {
        {0, 0, 'A', textAttribute(textYellow, textBlue), textYellow, textBlue},
        {24, 79, 0x84, textAttribute(textWhite, textCyan), textWhite, textCyan},
        {12, 40, 0xDB, textAttribute(textLightRed, textGreen), textLightRed, textGreen},
        // Bit 7 (blinking) is shown steady: the background keeps bits 4 to 6.
        {7, 3, 'g', 0xF4, textRed, textLightGrey},
    };
    for (const auto& cell : cells) {
        screen[textCellIndex(cell.row, cell.column)] = {cell.character, cell.attribute};
    }
    std::array<uint8_t, textFrameBytes> frame{};
    // Filling with 99 first means the band check below passes only if composeTextFrame writes
    // colour 0 there itself.
    frame.fill(99);
    composeTextFrame(screen, frame);
    auto at = [&](int x, int y) { return frame[static_cast<size_t>(y) * textFrameWidth + static_cast<size_t>(x)]; };
    for (const auto& cell : cells) {
        SCOPED_TRACE(testing::Message() << cell.row << "," << cell.column);
        const Glyph& glyph = cp437Font[cell.character];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Bit 7 of each glyph row is the leftmost pixel. A cell's top-left pixel sits at
                // (textBandColumns + 8 * column, textBandRows + 8 * row), so with a band 8 wide
                // cell (24, 79) spans x 640 to 647.
                const bool lit = (glyph[static_cast<size_t>(y)] & (0x80 >> x)) != 0;
                ASSERT_EQ(at(textBandColumns + cell.column * 8 + x, textBandRows + cell.row * 8 + y),
                          lit ? cell.foreground : cell.background);
            }
        }
    }
    // The band: 8 columns and 4 rows of colour 0 all round.
    for (int y = 0; y < textFrameHeight; ++y) {
        for (int x = 0; x < textFrameWidth; ++x) {
            const bool band = x < 8 || x >= textFrameWidth - 8 || y < 4 || y >= textFrameHeight - 4;
            if (band) {
                ASSERT_EQ(at(x, y), 0) << x << "," << y;
            }
        }
    }
    // 656 is 80 cells of 8 pixels plus 8 on each side, and 208 is 25 cells of 8 plus 4 above and 4
    // below.
    EXPECT_EQ(textFrameWidth, 656);
    EXPECT_EQ(textFrameHeight, 208);
}

}  // namespace
