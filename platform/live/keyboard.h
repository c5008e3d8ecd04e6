// The PC keyboard as the program sees it, made from the window's key events:
// the scan codes the keyboard controller's port 0x60 shows, and the keys the
// console key read gives, held in a type-ahead buffer as the BIOS holds them.
#pragma once

#include <SDL_keyboard.h>

#include <array>
#include <cstdint>

// The make code in scan code set 1 of a key (for the keys that the PC sends
// with an 0xE0 prefix, the byte after it); 0 for a key the PC keyboard lacks.
// The break code is the make code plus 0x80.
uint8_t scanCodeSet1(SDL_Scancode key);

// What the console key read gives for a key press that makes no text: a
// code (27 Esc, 13 Enter, 8 Backspace, 9 Tab, 1 to 26 for Ctrl with a letter),
// or code 0 with the scan code of an extended key (arrows, F keys, Home, ...).
// Code -1: the key gives nothing, or its character comes as text input.
struct ConsoleKey {
    int code = -1;
    uint8_t scanCode = 0;
};
ConsoleKey consoleKeyForPress(SDL_Scancode key, SDL_Keycode symbol, uint16_t modifiers);

// Keys typed and not yet read. Like the BIOS buffer it holds 15 keys; a key
// typed into a full buffer is lost.
struct TypeAheadBuffer {
    std::array<ConsoleKey, 16> keys{};
    int head = 0;
    int tail = 0;
    int pendingScanCode = -1;  // the second half of an extended key being read
};
inline constexpr int typeAheadCapacity = 15;

// False when the buffer was full and the key is lost.
bool typeAheadPut(TypeAheadBuffer& buffer, ConsoleKey key);
bool typeAheadWaiting(const TypeAheadBuffer& buffer);
// The next code as the console key read gives it (an extended key gives 0,
// then its scan code); -1 when nothing waits.
int typeAheadTake(TypeAheadBuffer& buffer);
