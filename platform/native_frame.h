// What the VGA shows of mode 13h: the 320x200 picture inside the border
// band (overscan) in the border colour. Every platform shows this frame,
// composed by one routine, and scales it with pixels 1.2 times as tall as
// wide (5 across and 6 down for a video file).
//
// The band: the 640x400 timing of mode 13h at 70 Hz has an overscan of 8
// dots left and right and 7 lines above and below. In mode 13h pixels
// (doubled across and down) that is 4 columns and 3.5 rows, rounded to 4
// rows so that the band is whole pixels and the same on all sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/hardware.h"
#include "platform/video.h"

inline constexpr int borderBandColumns = 4;
inline constexpr int borderBandRows = 4;
inline constexpr int nativeWidth = screenWidth + 2 * borderBandColumns;  // 328
inline constexpr int nativeHeight = screenHeight + 2 * borderBandRows;   // 208
inline constexpr std::size_t nativeFrameBytes = static_cast<std::size_t>(nativeWidth) * nativeHeight;

// One native frame of palette indices, row-major, top row first.
using NativeFrame = std::span<uint8_t, nativeFrameBytes>;

// The frame as the VGA shows it: the display memory inside its band in the
// view's border colour; the whole frame in the border colour when the
// display is disabled or the mode is not 13h.
void composeNativeFrame(const VgaView& view, DisplayMode mode, const Screen& screen, NativeFrame frame);
