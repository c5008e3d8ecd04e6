// The demo's music: its instruments (synthesised here, deterministically)
// and the score that make_intern2 turns into intern2.xm.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/xm_writer.h"

// Instrument numbers as the patterns use them (1-based, as in the file).
enum Intern2Instrument : uint8_t {
    kickDrum = 1,
    snareDrum,
    closedHat,
    openHat,
    crashCymbal,
    softBass,    // part one: round, filtered
    pluckBass,   // part two: bright attack that closes down
    dreamPad,    // part one: dark, slowly beating saws
    stringPad,   // part two: brighter saws
    pluckArp,    // short pulse-wave pluck for arpeggios
    flute,       // part one's lead: soft, nearly sine
    sawLead,     // part two's lead: two detuned saws
    bell,        // a struck bell, no loop
    instrumentCount = bell,
};

// The music's timing, the same all through: speed 6 (ticks per row) at
// 125 BPM, so a tick lasts 2.5 / 125 s = 20 ms, and one pattern of 64 rows
// per order position.
inline constexpr int intern2Speed = 6;
inline constexpr int intern2Bpm = 125;
inline constexpr int intern2RowsPerPattern = 64;

// Milliseconds from the start of the music to the start of an order position.
constexpr int64_t intern2MsToPosition(int position) {
    return int64_t{position} * intern2RowsPerPattern * intern2Speed * 2500 / intern2Bpm;
}
static_assert(intern2MsToPosition(6) == 46080);

// All instruments in number order. Every sample is 16-bit; those that
// sustain loop; the same bytes on every run and machine.
std::vector<XmInstrument> intern2Instruments();

// The whole module.
XmModule intern2Module();
