// Part two's pictures, made from nothing but arithmetic so that every run
// gives the same bytes: the environment map "plo1.gif" (256x256, whose
// palette is the one part two shows) and the backdrop "plobak.gif"
// (320x200, drawn with the same palette indices).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int envMapSize = 256;
inline constexpr int backdropWidth = 320;
inline constexpr int backdropHeight = 200;

// Indices 0..metalShades-1 run from dark to white through steel blue (the
// star); the rest is the backdrop's own dark ramp.
inline constexpr int metalShades = 192;
inline constexpr int backdropShades = 256 - metalShades;

// 256 colours, 8-bit red, green, blue.
std::array<uint8_t, 768> partTwoColours();
// 256 x 256 indices: a polished sphere seen in its normals' directions.
std::vector<uint8_t> partTwoEnvMap();
// 320 x 200 indices from the backdrop ramp.
std::vector<uint8_t> partTwoBackdrop();

// Writes plo1.gif and plobak.gif into directory; an empty string on
// success, else what went wrong.
std::string writePartTwoPictures(const std::string& directory);
