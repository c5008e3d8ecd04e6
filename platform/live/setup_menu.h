// The sound setup screens' menus, the same on the terminal and in the
// window: what a menu holds, what each key does to it, and how it is drawn
// as a line of the terminal or as an 80x25 text screen.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/text_screen.h"

struct SetupMenu {
    std::string heading;  // "Sound setup"
    std::string note;     // why the screens came up, or empty
    std::string title;    // "Output device", "Mixing rate"
    std::vector<std::string> items;
    size_t chosen = 0;
};

inline constexpr const char* setupMenuHint = "Up/Down or a digit to choose, Enter to accept, Esc to cancel";

enum class MenuAnswer { unchanged, moved, chosen, cancelled };

// A console key as the key read gives it: a code, and for code 0 the scan
// code read after it. Up and Down move the choice, a digit picks that item,
// Enter takes the choice, Esc cancels; other keys change nothing.
MenuAnswer menuKey(SetupMenu& menu, int code, int scanCode);

// An item as the terminal shows it: "  > 1  Name" when chosen, else
// "    1  Name" (items past the ninth without a digit).
std::string menuLine(const SetupMenu& menu, size_t index);

// The whole menu as a text screen: the heading on a bar at the top, the
// note below it, the items in a box with the choice highlighted (scrolled so
// that it shows when they do not all fit), the keys on a bar at the bottom.
void drawSetupMenu(const SetupMenu& menu, TextScreen& screen);

// Attributes of the window's setup screens.
inline constexpr uint8_t setupBackground = textAttribute(textWhite, textBlue);
inline constexpr uint8_t setupBar = textAttribute(textBlack, textLightGrey);
inline constexpr uint8_t setupNote = textAttribute(textYellow, textBlue);
inline constexpr uint8_t setupChosen = textAttribute(textBlack, textCyan);
// The box's rows for items.
inline constexpr int setupVisibleItems = 15;
