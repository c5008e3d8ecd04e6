// The precomputed sines that both visual parts read instead of evaluating a
// sine while drawing.
//
// - waveTable: 256 steps per turn, amplitude 160; index masked with 255.
// - sineTable: 1024 steps per turn, 14 fraction bits; sin(a) is entry a and
//   cos(a) entry a + 256 for a in 0..1023, so 1281 entries.
// - realSineTable: the same in double precision.
//
// Each builder fills its table with one loop in increasing index: angle =
// k * step (rounded to double), sine, and for the integer tables the product
// with the amplitude truncated toward zero. Entry 0 of the 1024-step tables
// is never computed and stays 0.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int waveTableEntries = 256;
inline constexpr int sineTableEntries = 1281;

extern std::array<int32_t, waveTableEntries> waveTable;
extern std::array<int32_t, sineTableEntries> sineTable;
extern std::array<double, sineTableEntries> realSineTable;

void buildWaveTable();
void buildSineTable();
void buildRealSineTable();
