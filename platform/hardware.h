// The emulated PC hardware that every platform shares: the VGA (display
// memory, DAC colour table, attribute controller with its Overscan Color
// register, video mode) and the keyboard controller's data port.
//
// Port accesses behave as on the real chips:
// - 0x3C8 selects a DAC entry; the next three writes to 0x3C9 set its red,
//   green and blue (6 bits each, upper bits ignored), after which the index
//   advances to the next entry.
// - Reading 0x3DA puts the attribute controller's flip-flop into its address
//   state. In that state a write to 0x3C0 selects a register (bits 0 to 4)
//   and sets the palette address source (bit 5, display enabled when set);
//   the next write stores the register's value, and the flip-flop returns to
//   the address state.
// - 0x60 reads the last byte that the keyboard sent (scan code set 1); the
//   read consumes nothing.
//
// The main thread and the timer thread may touch the ports at once; the
// state is guarded inside, so each port access is atomic.
#pragma once

#include <array>
#include <cstdint>

enum class DisplayMode { startup, graphics, text };

// The refresh rate of mode 13h, in milli-Hz: 25.175 MHz / (800 x 449 dots).
// The emulated VGA runs at this rate on every platform; the host monitor's
// rate never changes it.
inline constexpr uint32_t vgaRefreshMilliHz = 70086;

struct DacColour {
    uint8_t red = 0;  // 0 to 63
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const DacColour&) const = default;
};

using DacTable = std::array<DacColour, 256>;

// The colour table that setting mode 13h loads.
extern const DacTable vgaDefaultPalette;

// Back to the state at program start: start-up mode, display memory and DAC
// cleared, border 0, keyboard byte 0.
void hardwareReset();

// Setting the graphics mode clears the display memory, loads the default
// colour table, sets the border to 0 and enables the display. The text mode
// clears the display too.
void hardwareSetMode(DisplayMode mode);
DisplayMode hardwareMode();

uint8_t hardwareReadPort(uint16_t port);
void hardwareWritePort(uint16_t port, uint8_t value);

// The keyboard sends a byte: it becomes what port 0x60 reads.
void hardwareKeyboardSend(uint8_t scanCode);

// What a presenter needs to show one picture.
struct VgaView {
    DacTable dac;
    uint8_t border = 0;         // colour to show in the border band
    bool displayEnabled = true; // false: the whole screen shows the border colour
    uint32_t dacGeneration = 0; // changes whenever the colour table changes
};

// Reads the current colours for a presentation. The border is the current
// Overscan Color, unless a non-zero border colour was written since the
// previous call: then that one, so that a flash shorter than the host's
// frame is still seen once.
VgaView hardwareTakeView();

uint8_t hardwareOverscan();
DacColour hardwareDacEntry(int index);

// 8-bit intensity of a 6-bit DAC value, as (v << 2) | (v >> 4).
constexpr uint8_t dacTo8Bit(uint8_t value) {
    return static_cast<uint8_t>((value << 2) | (value >> 4));
}
