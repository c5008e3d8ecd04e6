// The native frame as the canvas holds it: the picture inside its border
// band (platform/native_frame.h), one canvas pixel per VGA pixel, in RGBA.
#pragma once

#include <array>
#include <cstdint>

#include "platform/hardware.h"
#include "platform/native_frame.h"
#include "platform/video.h"

struct WebFrame {
    std::array<uint8_t, nativeFrameBytes> indices{};
    std::array<uint8_t, nativeFrameBytes * 4> rgba{};
};

// The frame the VGA shows for the view, the mode and the screen, through
// the view's colours; then onto the page's canvas.
void showWebFrame(WebFrame& frame, const VgaView& view, DisplayMode mode, const Screen& screen);
