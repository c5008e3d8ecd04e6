// The window and the presenter: the native frame (the Screen inside its
// border band) converted through the DAC into a 32-bit texture when
// something changed, drawn with pixels 1.2 times as tall as wide in the
// window's look (the picture plan), presented at the host's refresh without
// waiting for any retrace. F10 cycles the looks; DEMO_LOOK chooses the first.
// Instead of the emulated VGA the window can show an 80x25 text screen of
// the platform's own (the sound setup screens without a terminal).
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/hardware.h"
#include "platform/live/keyboard.h"
#include "platform/live/layout.h"
#include "platform/live/live.h"
#include "platform/live/terminal.h"
#include "platform/live/window.h"
#include "platform/native_frame.h"
#include "platform/picture_plan.h"
#include "platform/platform_hooks.h"
#include "platform/text_screen.h"
#include "platform/terminal_keys.h"
#include "platform/video.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

bool videoStarted = false;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* vgaTexture = nullptr;   // the native frame, 328x208
SDL_Texture* textTexture = nullptr;  // a text screen's frame, 656x208
// sharp: the frame in whole blocks, the plan's intermediate size, drawn
// into by the renderer and scaled from linearly.
SDL_Texture* blocksTexture = nullptr;
int blocksWidth = 0;
int blocksHeight = 0;
bool blocksFailed = false;  // the renderer cannot draw into textures
bool fullScreen = false;
Look look = defaultLook;

// A text screen shown instead of the emulated VGA.
bool showingText = false;
TextScreen shownText{};
std::array<uint8_t, textFrameBytes> textFrame{};

// What the window shows now, to tell whether a new presentation is needed.
bool screenChanged = true;
bool redrawNeeded = true;
uint32_t shownDacGeneration = 0;
uint8_t shownBorder = 0;
bool shownDisplayEnabled = true;
std::array<uint32_t, 256> colours{};  // the DAC as ARGB8888
std::array<uint8_t, nativeFrameBytes> nativeFrame{};

SteadyClock::duration hostFrame = std::chrono::microseconds(16667);
SteadyClock::time_point nextHostFrame;

TypeAheadBuffer typeAhead;
bool enterTakenByAltEnter = false;

[[noreturn]] void endWithoutWindow(const char* problem) {
    (void)std::fprintf(stderr,
                       "demo: no display to show the demo on: %s.\n"
                       "It needs a graphical session (DISPLAY or WAYLAND_DISPLAY set) to open its window.\n"
                       "To render the demo to a video file instead, run demo-capture.\n",
                       problem);
    endProgram(1);
}

// The same, with SDL's reason.
[[noreturn]] void endWithoutWindowBecauseOfSdl(const char* what) {
    char problem[512];
    (void)std::snprintf(problem, sizeof problem, "%s (%s)", what, SDL_GetError());
    endWithoutWindow(problem);
}

uint32_t argb(const DacColour& colour) {
    return 0xFF000000u | (uint32_t{dacTo8Bit(colour.red)} << 16) | (uint32_t{dacTo8Bit(colour.green)} << 8) |
           dacTo8Bit(colour.blue);
}

void destroyTexture(SDL_Texture*& texture) {
    if (texture != nullptr) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
}

void destroyTextures() {
    destroyTexture(vgaTexture);
    destroyTexture(textTexture);
    destroyTexture(blocksTexture);
    blocksWidth = 0;
    blocksHeight = 0;
}

// The title names the look.
void showLookInTitle() {
    const std::string title = std::string("demo - ") + lookName(look);
    SDL_SetWindowTitle(window, title.c_str());
}

// The look DEMO_LOOK names. Any other value is reported and the default
// look is kept: how the picture is scaled is no reason to refuse to run.
void lookFromEnvironment() {
    const char* wanted = SDL_getenv("DEMO_LOOK");
    if (wanted == nullptr || wanted[0] == '\0') {
        return;
    }
    if (const std::optional<Look> named = lookNamed(wanted)) {
        look = *named;
        return;
    }
    // The value as printable text, cut short: it is outside input.
    std::string shown;
    for (const char* c = wanted; *c != '\0' && shown.size() < 40; ++c) {
        shown += std::isprint(static_cast<unsigned char>(*c)) != 0 ? *c : '?';
    }
    (void)std::fprintf(stderr, "demo: DEMO_LOOK=%s is not a look (sharp, pixel-perfect or smooth); showing %s.\n",
                       shown.c_str(), lookName(look));
}

void measureHostFrame() {
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window);
    int rate = 0;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) {
        rate = mode.refresh_rate;
    }
    if (rate <= 0) {
        rate = 60;  // unknown: the common rate
    }
    hostFrame = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(1.0 / rate));
}

void toggleFullScreen() {
    fullScreen = !fullScreen;
    (void)SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    (void)SDL_ShowCursor(fullScreen ? SDL_DISABLE : SDL_ENABLE);
    measureHostFrame();
    redrawNeeded = true;
}

void cycleLook() {
    look = nextLook(look);
    showLookInTitle();
    redrawNeeded = true;
}

void textTyped(const char* text) {
    // UTF-8 to code page 437 characters; the others are not on a PC keyboard.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t length = SDL_strlen(text);
    while (length > 0) {
        const TerminalKey key = decodeTerminalKey({bytes, length}, true);
        if (key.code > 0 && key.code != 27) {
            (void)typeAheadPut(typeAhead, {key.code, 0});
        }
        bytes += key.length;
        length -= static_cast<size_t>(key.length);
    }
}

void keyEvent(const SDL_KeyboardEvent& event) {
    const SDL_Scancode key = event.keysym.scancode;
    const bool pressed = event.type == SDL_KEYDOWN;
    // The host's own keys: the next look on F10.
    if (key == SDL_SCANCODE_F10) {
        if (pressed && event.repeat == 0) {
            cycleLook();
        }
        return;
    }
    // Full screen on F11 and on Alt+Enter.
    const bool altEnter = key == SDL_SCANCODE_RETURN && (event.keysym.mod & KMOD_ALT) != 0;
    if (key == SDL_SCANCODE_F11 || (pressed && altEnter) || (!pressed && key == SDL_SCANCODE_RETURN && enterTakenByAltEnter)) {
        if (pressed && event.repeat == 0) {
            toggleFullScreen();
        }
        enterTakenByAltEnter = pressed && altEnter;
        return;
    }
    const uint8_t scanCode = scanCodeSet1(key);
    if (scanCode != 0) {
        // Auto-repeat sends the make code again, as the PC keyboard does.
        hardwareKeyboardSend(pressed ? scanCode : static_cast<uint8_t>(scanCode | 0x80));
    }
    if (pressed) {
        const ConsoleKey consoleKey = consoleKeyForPress(key, event.keysym.sym, event.keysym.mod);
        if (consoleKey.code >= 0) {
            (void)typeAheadPut(typeAhead, consoleKey);
        }
    }
}

void handleEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT:
            endProgram(0);  // the window was closed
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            keyEvent(event.key);
            break;
        case SDL_TEXTINPUT:
            textTyped(event.text.text);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_MOVED) {
                measureHostFrame();
            }
            redrawNeeded = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
            redrawNeeded = true;
            break;
        case SDL_RENDER_DEVICE_RESET:
            // The textures are gone with the device: they are made again.
            destroyTextures();
            screenChanged = true;
            break;
        default:
            break;
        }
    }
}

// A streaming texture of that size, made when missing.
SDL_Texture* streamingTexture(SDL_Texture*& texture, int width, int height) {
    if (texture == nullptr) {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    }
    return texture;
}

// Palette indices through the colour table into the texture.
void upload(SDL_Texture* texture, const uint8_t* indices, int width, int height) {
    void* pixels = nullptr;
    int pitch = 0;
    if (texture == nullptr || SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
        const uint8_t* source = indices + static_cast<ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            row[x] = colours[source[x]];
        }
    }
    SDL_UnlockTexture(texture);
}

void convertFrame(const VgaView& view) {
    if (showingText) {
        for (int index = 0; index < 16; ++index) {
            colours[index] = argb(vgaDefaultPalette[index]);
        }
        composeTextFrame(shownText, textFrame);
        upload(streamingTexture(textTexture, textFrameWidth, textFrameHeight), textFrame.data(), textFrameWidth,
               textFrameHeight);
        return;
    }
    if (view.dacGeneration != shownDacGeneration || screenChanged) {
        for (int index = 0; index < 256; ++index) {
            colours[index] = argb(view.dac[index]);
        }
    }
    composeNativeFrame(view, hardwareMode(), displayMemory, nativeFrame);
    upload(streamingTexture(vgaTexture, nativeWidth, nativeHeight), nativeFrame.data(), nativeWidth, nativeHeight);
}

// sharp's intermediate texture at the plan's size; false when the renderer
// cannot draw into one (sharp then shows nearest pixels).
bool prepareBlocks(const PicturePlan& plan) {
    if (blocksFailed) {
        return false;
    }
    if (blocksTexture != nullptr && blocksWidth == plan.intermediateWidth && blocksHeight == plan.intermediateHeight) {
        return true;
    }
    destroyTexture(blocksTexture);
    if (SDL_RenderTargetSupported(renderer) == SDL_TRUE) {
        blocksTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          plan.intermediateWidth, plan.intermediateHeight);
    }
    if (blocksTexture == nullptr) {
        blocksFailed = true;
        (void)std::fprintf(stderr, "demo: the renderer cannot draw into a texture (%s); the sharp look shows "
                                   "nearest pixels.\n", SDL_GetError());
        return false;
    }
    (void)SDL_SetTextureScaleMode(blocksTexture, SDL_ScaleModeLinear);
    blocksWidth = plan.intermediateWidth;
    blocksHeight = plan.intermediateHeight;
    return true;
}

// The frame drawn by the plan for the window's size and look.
void drawFrame() {
    int width = 0;
    int height = 0;
    (void)SDL_GetRendererOutputSize(renderer, &width, &height);
    SDL_Texture* source = showingText ? textTexture : vgaTexture;
    const PicturePlan plan = planPicture(look, width, height, showingText ? textFrameShape : graphicsFrameShape);
    const SDL_Rect destination{plan.destination.x, plan.destination.y, plan.destination.width,
                               plan.destination.height};
    (void)SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    if (source == nullptr) {
        (void)SDL_RenderClear(renderer);
        return;
    }
    if (look == Look::sharp && plan.linear && prepareBlocks(plan)) {
        // Whole blocks by nearest neighbour, then linearly to the destination.
        (void)SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
        (void)SDL_SetRenderTarget(renderer, blocksTexture);
        (void)SDL_RenderCopy(renderer, source, nullptr, nullptr);
        (void)SDL_SetRenderTarget(renderer, nullptr);
        (void)SDL_RenderClear(renderer);
        (void)SDL_RenderCopy(renderer, blocksTexture, nullptr, &destination);
        return;
    }
    (void)SDL_SetTextureScaleMode(source, look == Look::smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    (void)SDL_RenderClear(renderer);
    (void)SDL_RenderCopy(renderer, source, nullptr, &destination);
}

// Shows the emulated screen as it is now if anything differs from what the
// window shows. Takes the VGA's view once: a border flash written since the
// last presentation is in it even if it is over.
void present(bool force) {
    const VgaView view = hardwareTakeView();
    const bool frameChanged = screenChanged || view.dacGeneration != shownDacGeneration ||
                              view.border != shownBorder || view.displayEnabled != shownDisplayEnabled;
    if (!force && !frameChanged && !redrawNeeded) {
        return;
    }
    if (frameChanged || force) {
        convertFrame(view);
    }
    drawFrame();
    SDL_RenderPresent(renderer);
    screenChanged = false;
    redrawNeeded = false;
    shownDacGeneration = view.dacGeneration;
    shownBorder = view.border;
    shownDisplayEnabled = view.displayEnabled;
}

// The next host frame after now, on a steady grid unless we fell behind.
void advanceHostFrame(SteadyClock::time_point now) {
    nextHostFrame += hostFrame;
    if (nextHostFrame <= now) {
        nextHostFrame = now + hostFrame;
    }
}

}  // namespace

void windowStartVideo() {
    if (videoStarted) {
        return;
    }
    // Signals are the platform's own business (the terminal is restored).
    (void)SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        endWithoutWindowBecauseOfSdl("cannot start SDL's video");
    }
    videoStarted = true;
    // Without any display SDL falls back to drivers that show nothing; they
    // count only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool showsNothing =
        driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    if (showsNothing && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        endWithoutWindow("no X11 or Wayland display was found");
    }
    lookFromEnvironment();
}

void windowOpen() {
    if (window != nullptr) {
        return;
    }
    windowStartVideo();
    SDL_Rect usable{0, 0, 1024, 768};
    (void)SDL_GetDisplayUsableBounds(0, &usable);
    int width = 0;
    int height = 0;
    initialWindowSize(usable.w, usable.h, width, height);
    window = SDL_CreateWindow("demo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        endWithoutWindowBecauseOfSdl("cannot open a window");
    }
    SDL_SetWindowMinimumSize(window, minimumWindowWidth, minimumWindowHeight);
    // No vsync: presenting never waits for the host's retrace.
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) {
        endWithoutWindowBecauseOfSdl("cannot draw in the window");
    }
    if (streamingTexture(vgaTexture, nativeWidth, nativeHeight) == nullptr) {
        endWithoutWindowBecauseOfSdl("cannot make the screen's texture");
    }
    showLookInTitle();
    SDL_StartTextInput();
    measureHostFrame();
    screenChanged = true;
    redrawNeeded = true;
    nextHostFrame = SteadyClock::now();
    // Keys now come from the window; the terminal is itself again.
    terminalRestore();
    present(true);
}

void windowClose() {
    destroyTextures();
    blocksFailed = false;
    showingText = false;
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    fullScreen = false;
    typeAhead = {};
}

bool windowIsOpen() {
    return window != nullptr;
}

void windowShutdown() {
    windowClose();
    if (videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted = false;
    }
}

void windowScreenChanged() {
    screenChanged = true;
}

void windowService() {
    terminalCheckSignals();
    if (window == nullptr) {
        return;
    }
    handleEvents();
    const SteadyClock::time_point now = SteadyClock::now();
    if (now >= nextHostFrame) {
        present(false);
        advanceHostFrame(now);
    }
}

void windowFrameCopied() {
    terminalCheckSignals();
    if (window == nullptr) {
        return;
    }
    handleEvents();
    screenChanged = true;
    present(false);
    const SteadyClock::time_point now = SteadyClock::now();
    advanceHostFrame(now);
    std::this_thread::sleep_until(nextHostFrame);
}

void windowWait(uint32_t milliseconds) {
    const SteadyClock::time_point end = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        windowService();
        const SteadyClock::time_point now = SteadyClock::now();
        if (now >= end) {
            return;
        }
        const SteadyClock::time_point wake = window != nullptr ? std::min(end, nextHostFrame) : end;
        // Whole milliseconds, rounded up so that the loop does not spin.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now + std::chrono::microseconds(999));
        // Never negative (SDL would wait for ever); signals are seen this often.
        const int waitMs = static_cast<int>(std::clamp<int64_t>(wait.count(), 0, 100));
        if (window != nullptr) {
            (void)SDL_WaitEventTimeout(nullptr, waitMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
    }
}

bool windowKeyWaiting() {
    windowService();
    return typeAheadWaiting(typeAhead);
}

int windowReadKey() {
    for (;;) {
        windowService();
        const int code = typeAheadTake(typeAhead);
        if (code >= 0) {
            return code;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextHostFrame - SteadyClock::now());
        (void)SDL_WaitEventTimeout(nullptr, static_cast<int>(std::clamp<int64_t>(wait.count() + 1, 1, 100)));
    }
}

bool liveTextScreensAvailable() {
    return videoStarted;
}

void liveTextScreenShow(const TextScreen& screen) {
    shownText = screen;
    showingText = true;
    screenChanged = true;
    if (window == nullptr) {
        windowOpen();
    } else {
        present(true);
    }
}

void liveTextScreenEnd() {
    if (!showingText) {
        return;
    }
    showingText = false;
    screenChanged = true;
    if (window != nullptr) {
        present(true);
    }
}

int liveTextScreenReadKey() {
    return windowReadKey();
}

// The window exists while the program is in mode 13h (and while it shows a
// text screen of its own); the start-up and text modes are the terminal.
void platformVideoModeSet(VideoCall /*call*/, int /*mode*/) {
    if (hardwareMode() == DisplayMode::graphics) {
        windowOpen();
        windowScreenChanged();
    } else {
        windowClose();
    }
}

void screenUpdated() {
    windowFrameCopied();
}
