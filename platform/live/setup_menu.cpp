/*
 * Handles the sound setup menu's keys and draws it as an 80x25 text screen. menuKey turns one
 * console key into a new choice or an answer, menuLine formats one item, and drawSetupMenu lays
 * out the heading, note, boxed items and key hint. Their only state is the SetupMenu passed in;
 * drawing reads menu.chosen to decide which items scroll into view.
 */
#include "platform/live/setup_menu.h"

#include <algorithm>

namespace {

constexpr int keyEnter = 13;
constexpr int keyEscape = 27;
// Up and Down arrive as code 0 followed by these scan codes.
constexpr int scanUp = 0x48;
constexpr int scanDown = 0x50;

constexpr int boxRow = 5;
constexpr int boxColumn = 10;
// The item box leaves boxColumn columns free on each side.
constexpr int boxWidth = textColumns - 2 * boxColumn;

// The text cut to a width.
std::string cut(const std::string& text, size_t width) {
    return text.size() <= width ? text : text.substr(0, width);
}

}  // namespace

MenuAnswer menuKey(SetupMenu& menu, int code, int scanCode) {
    if (code == keyEscape) {
        return MenuAnswer::cancelled;
    }
    if (code == keyEnter) {
        return MenuAnswer::chosen;
    }
    size_t next = menu.chosen;
    // Up on the first item or Down on the last leaves next as it is, so the answer is unchanged.
    if (code == 0) {
        if (scanCode == scanUp && menu.chosen > 0) {
            next = menu.chosen - 1;
        } else if (scanCode == scanDown && menu.chosen + 1 < menu.items.size()) {
            next = menu.chosen + 1;
        }
    } else if (code >= '1' && code <= '9' && static_cast<size_t>(code - '1') < menu.items.size()) {
        next = static_cast<size_t>(code - '1');
    }
    // A digit naming the item already chosen also counts as unchanged.
    if (next == menu.chosen) {
        return MenuAnswer::unchanged;
    }
    menu.chosen = next;
    return MenuAnswer::moved;
}

std::string menuLine(const SetupMenu& menu, size_t index) {
    std::string line = index == menu.chosen ? "  > " : "    ";
    // Items past the ninth get three spaces, so their names line up with the numbered ones.
    line += index < 9 ? std::to_string(index + 1) + "  " : "   ";
    return line + menu.items[index];
}

void drawSetupMenu(const SetupMenu& menu, TextScreen& screen) {
    textClear(screen, setupBackground);
    textFill(screen, 0, 0, textColumns, 1, ' ', setupBar);
    textWrite(screen, 0, 1, cut(menu.heading, textColumns - 2), setupBar);
    // The note over up to two rows.
    const size_t noteWidth = textColumns - 4;
    textWrite(screen, 2, 2, cut(menu.note, noteWidth), setupNote);
    // A note longer than two rows is cut at the end of the second.
    if (menu.note.size() > noteWidth) {
        textWrite(screen, 3, 2, cut(menu.note.substr(noteWidth), noteWidth), setupNote);
    }
    const int shown = static_cast<int>(std::min<size_t>(menu.items.size(), setupVisibleItems));
    textBox(screen, boxRow, boxColumn, boxWidth, shown + 4, setupBackground);
    // Built by appending: g++ 12 at -O3 misreads " " + std::string as an
    // overlapping copy (-Wrestrict).
    std::string title(1, ' ');
    title += cut(menu.title, boxWidth - 6);
    title += ' ';
    textWrite(screen, boxRow, boxColumn + (boxWidth - static_cast<int>(title.size())) / 2, title, setupBackground);
    // The first item shown keeps the choice in view.
    const size_t first = menu.chosen < setupVisibleItems ? 0 : menu.chosen + 1 - setupVisibleItems;
    for (int line = 0; line < shown; ++line) {
        const size_t index = first + static_cast<size_t>(line);
        const uint8_t attribute = index == menu.chosen ? setupChosen : setupBackground;
        const int row = boxRow + 2 + line;
        textFill(screen, row, boxColumn + 2, boxWidth - 4, 1, ' ', attribute);
        textWrite(screen, row, boxColumn + 2, cut(menuLine(menu, index), boxWidth - 5), attribute);
    }
    textFill(screen, textRows - 1, 0, textColumns, 1, ' ', setupBar);
    textWrite(screen, textRows - 1, 1, setupMenuHint, setupBar);
}
