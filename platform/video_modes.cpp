// The video-mode calls on the emulated VGA, the same on every platform:
// 19 and 13h select mode 13h (default colours, cleared screen, the teletype
// cursor at the top left), -1 the mode at program start, 03h the 80x25 text
// mode. Other modes are not used by the program and change nothing.
#include "platform/hardware.h"
#include "platform/platform_hooks.h"
#include "platform/teletype.h"
#include "platform/video.h"

namespace {

void enterGraphicsMode() {
    hardwareSetMode(DisplayMode::graphics);
    teletypeHome();
}

}  // namespace

void setVideoMode(int mode) {
    if (mode == videoModeGraphics) {
        enterGraphicsMode();
    } else if (mode == videoModeStartup) {
        hardwareSetMode(DisplayMode::startup);
    }
    platformVideoModeSet(VideoCall::library, mode);
}

void biosSetVideoMode(uint8_t mode) {
    if (mode == biosModeGraphics) {
        enterGraphicsMode();
    } else if (mode == biosModeText80x25) {
        hardwareSetMode(DisplayMode::text);
    }
    platformVideoModeSet(VideoCall::bios, mode);
}
