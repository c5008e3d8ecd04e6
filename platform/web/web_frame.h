// The native frame as the canvas holds it: the 320x200 picture inside its
// border band, one canvas pixel per VGA pixel, as RGBA bytes.
#pragma once

#include <array>
#include <cstdint>

#include "platform/hardware.h"

inline constexpr int webBorderColumns = 4;
inline constexpr int webBorderRows = 4;
inline constexpr int webFrameColumns = 320 + 2 * webBorderColumns;
inline constexpr int webFrameRows = 200 + 2 * webBorderRows;

struct WebFrame {
    std::array<uint8_t, webFrameColumns * webFrameRows> indices{};
    std::array<uint8_t, webFrameColumns * webFrameRows * 4> rgba{};
};

// The display memory in its band in the view's border colour, through the
// view's colours; outside the graphics mode, or with the display disabled,
// the whole frame is the border colour.
void composeWebFrame(WebFrame& frame, const VgaView& view, bool graphics);
