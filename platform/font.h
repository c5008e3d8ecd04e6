// The console font: 8x8 glyphs for all 256 code page 437 characters, drawn
// for this program. Row 0 is the top; in each row bit 7 is the leftmost
// pixel. Letters and digits leave the rightmost column and (apart from
// descenders) the bottom row empty, so that text keeps its spacing.
#pragma once

#include <array>
#include <cstdint>

using Glyph = std::array<uint8_t, 8>;

inline constexpr int glyphSize = 8;

extern const std::array<Glyph, 256> cp437Font;
