// The program demo end to end, in a real window: an X server of the test's
// own (Xvfb), SDL's dummy audio driver, keys typed with xdotool as a user
// types them, the window's picture read back from the X server, and the
// setup screens in a pseudo-terminal. Skipped, with the reason, only where
// Xvfb or xdotool is missing (./run-tests installs them).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <numeric>
#include <set>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "control/run_sequence.h"
#include "gif/gif_reader.h"
#include "platform/cp437.h"
#include "platform/hardware.h"
#include "platform/live/layout.h"
#include "platform/teletype.h"
#include "platform/video.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window.h"
#include "tools/xm_writer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string utf8(std::string_view cp437) {
    std::string text;
    for (const char byte : cp437) {
        char out[3];
        text.append(out, static_cast<size_t>(cp437ToUtf8(static_cast<uint8_t>(byte), out)));
    }
    return text;
}

// Standard output of a run up to the disclaimer: three line prints.
const std::string expectedOutput =
    "Initializing MIDAS Digital Audio System\nLoading music\n" + utf8(disclaimerText) + "\n";

// The test's X server, one per test program run.
constexpr char demoScreen[] = "1024x768x24";

// One run of demo in data/, with its output collected.
struct DemoRun {
    pid_t pid = -1;
    int out = -1;     // standard output (the terminal's master side on a pty)
    int err = -1;
    int slave = -1;   // the pty's terminal side, kept to read its settings
    termios terminalBefore{};
    std::string output;
    std::string errors;
    Clock::time_point started;

    ~DemoRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {out, err, slave}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    bool outOpen = true;
    bool errOpen = true;

    void drain(int timeoutMs) {
        if (!outOpen && !errOpen) {
            std::this_thread::sleep_for(milliseconds(timeoutMs));
            return;
        }
        pollfd fds[2] = {{outOpen ? out : -1, POLLIN, 0}, {errOpen ? err : -1, POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) <= 0) {
            return;
        }
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? output : errors).append(buffer, static_cast<size_t>(got));
            } else {
                (i == 0 ? outOpen : errOpen) = false;
            }
        }
    }

    bool readUntil(const std::string& text, int timeoutMs) {
        const auto end = Clock::now() + milliseconds(timeoutMs);
        while (output.find(text) == std::string::npos) {
            if (Clock::now() >= end) {
                return false;
            }
            drain(20);
        }
        return true;
    }

    // The exit status, or -1 when the program did not end in time.
    int waitForEnd(int timeoutMs) {
        const auto end = Clock::now() + milliseconds(timeoutMs);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= end) {
                return -1;
            }
            drain(10);
        }
        pid = -1;
        for (int i = 0; i < 20; ++i) {
            drain(10);  // what is left in the pipes
        }
        return status;
    }
};

// Starts demo in the data folder with SDL's dummy audio driver: on the test's
// X server or with no display at all, its standard input and output a pipe
// or (onTerminal) a new pseudo-terminal.
void startDemo(DemoRun& run, const std::vector<std::string>& arguments, bool withDisplay, bool onTerminal,
               const std::string& folder = DEMO_DATA) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry = *variable;
        if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
            !entry.starts_with("SDL_AUDIODRIVER=") && !entry.starts_with("SDL_VIDEODRIVER=") &&
            !entry.starts_with("ASAN_OPTIONS=")) {
            environment.emplace_back(entry);
        }
    }
    environment.emplace_back("SDL_AUDIODRIVER=dummy");
    // In the sanitizer build: the system libraries behind the window (D-Bus,
    // Mesa, some unloaded by the time the process ends) keep memory at exit
    // that the leak check would report; the program's own code is checked for
    // leaks by the unit tests.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizerOptions != nullptr ? sanitizerOptions : "") +
                          ":detect_leaks=0");
    if (withDisplay) {
        environment.push_back("DISPLAY=" + xServer.name);
    }
    int outPipe[2];
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    int master = -1;
    if (onTerminal) {
        ASSERT_EQ(openpty(&master, &run.slave, nullptr, nullptr, nullptr), 0);
        tcgetattr(run.slave, &run.terminalBefore);
    } else {
        ASSERT_EQ(pipe(outPipe), 0);
    }
    run.started = Clock::now();
    run.pid = fork();
    ASSERT_GE(run.pid, 0);
    if (run.pid == 0) {
        if (onTerminal) {
            setsid();
            ioctl(run.slave, TIOCSCTTY, 0);
            dup2(run.slave, STDIN_FILENO);
            dup2(run.slave, STDOUT_FILENO);
        } else {
            dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
            dup2(outPipe[1], STDOUT_FILENO);
        }
        dup2(errPipe[1], STDERR_FILENO);
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        std::vector<char*> argv = {const_cast<char*>("demo")};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        envp.reserve(environment.size() + 1);
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        execve(DEMO_PROGRAM, argv.data(), envp.data());
        _exit(127);
    }
    close(errPipe[1]);
    run.err = errPipe[0];
    if (onTerminal) {
        run.out = master;
    } else {
        close(outPipe[1]);
        run.out = outPipe[0];
    }
}

// Types keys into the window as a user does (XTEST, through xdotool).
void typeInto(const XWindowFound& window, const char* keys) {
    const pid_t typist = fork();
    if (typist == 0) {
        setenv("DISPLAY", xServer.name.c_str(), 1);
        const std::string id = std::to_string(window.id);
        execlp("xdotool", "xdotool", "windowfocus", "--sync", id.c_str(), "key", keys, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(typist, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
}

uint32_t rgb(uint8_t index) {
    const DacColour& colour = vgaDefaultPalette[index];
    return (uint32_t{dacTo8Bit(colour.red)} << 16) | (uint32_t{dacTo8Bit(colour.green)} << 8) | dacTo8Bit(colour.blue);
}

int64_t millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// Starts demo on the test's X server and waits until the disclaimer is
// printed (the time is kept) and the window is shown.
void startToDisclaimer(DemoRun& run, XWindowFound& window, Clock::time_point& shown,
                       const std::string& folder = DEMO_DATA) {
    startDemo(run, {}, true, false, folder);
    ASSERT_TRUE(run.readUntil(expectedOutput, 20000)) << run.output << run.errors;
    shown = Clock::now();
    window = xFindWindow("demo");
    ASSERT_NE(window.id, 0u);
}

class LiveDemo : public XServerSuite<demoScreen> {};

TEST_F(LiveDemo, ShowsTheDisclaimerAndEndsAfterItWhenNoKeyIsPressed) {
    DemoRun run;
    XWindowFound window;
    Clock::time_point shown;
    ASSERT_NO_FATAL_FAILURE(startToDisclaimer(run, window, shown));

    // The screen as the BIOS teletype draws the disclaimer.
    hardwareReset();
    hardwareSetMode(DisplayMode::graphics);
    teletypeHome();
    teletypeWrite(std::string(disclaimerText) + "\n");

    // The text reaches the window at the host's next frame: looked at until
    // it is all there, for at most the disclaimer's two seconds.
    const ScreenLayout layout = layoutScreen(window.width, window.height);
    const PixelRect& picture = layout.picture;
    std::vector<uint32_t> pixels;
    auto pixel = [&](int x, int y) {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(window.width) + static_cast<size_t>(x)];
    };
    int wrong = 0;
    int textPixels = 0;
    do {
        pixels = xCapture(window);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(window.width * window.height));
        // Each emulated pixel, read at the middle of where it lands.
        wrong = 0;
        textPixels = 0;
        for (int y = 0; y < screenHeight; ++y) {
            for (int x = 0; x < screenWidth; ++x) {
                const int windowX = picture.x + (2 * x + 1) * picture.width / (2 * screenWidth);
                const int windowY = picture.y + (2 * y + 1) * picture.height / (2 * screenHeight);
                const uint8_t index = displayMemory[y * screenWidth + x];
                textPixels += index == teletypeColour ? 1 : 0;
                if (pixel(windowX, windowY) != rgb(index)) {
                    ++wrong;
                }
            }
        }
    } while (wrong != 0 && millisecondsSince(shown) < 2000);
    // The border band: black, or white during a flash of the music's sync.
    for (const auto& [x, y] : {std::pair{layout.frame.x + 2, layout.frame.y + 2},
                               std::pair{layout.frame.x + layout.frame.width - 3, picture.y + picture.height + 2}}) {
        const uint32_t border = pixel(x, y);
        EXPECT_TRUE(border == rgb(0) || border == rgb(15)) << std::hex << border;
    }
    EXPECT_GT(textPixels, 1000);
    EXPECT_EQ(wrong, 0) << "pixels not as the teletype draws the disclaimer";

    const int status = run.waitForEnd(300000);  // the whole show, when there is one
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << run.errors;
    EXPECT_GE(millisecondsSince(shown), 1500);  // the disclaimer stood its two seconds
    EXPECT_EQ(run.output, expectedOutput);
}

TEST_F(LiveDemo, EscDuringTheDisclaimerEndsTheProgramWhenItsTwoSecondsAreOver) {
    DemoRun run;
    XWindowFound window;
    Clock::time_point shown;
    ASSERT_NO_FATAL_FAILURE(startToDisclaimer(run, window, shown));
    typeInto(window, "Escape");
    const int status = run.waitForEnd(10000);
    ASSERT_NE(status, -1) << "still running 10 s after Esc";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << run.errors;
    EXPECT_LT(millisecondsSince(shown), 4000);  // no show after the disclaimer
    EXPECT_EQ(run.output, expectedOutput);
}

TEST_F(LiveDemo, ClosingTheWindowEndsTheProgramAtOnce) {
    DemoRun run;
    XWindowFound window;
    Clock::time_point shown;
    ASSERT_NO_FATAL_FAILURE(startToDisclaimer(run, window, shown));
    const Clock::time_point closed = Clock::now();
    xCloseWindow(window);
    const int status = run.waitForEnd(10000);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << run.errors;
    EXPECT_LT(millisecondsSince(closed), 1500);  // within the disclaimer's two seconds
    EXPECT_EQ(run.output, expectedOutput);
}

// A module that plays W 42 every other row (six ticks, 120 ms at 125 BPM):
// each flash lasts one 70 Hz frame, shorter than a 60 Hz host frame, and must
// still reach the window, at the music's pace. The spacing is taken from what
// is seen: the music follows the audio device, and SDL's dummy driver plays a
// few percent fast. A busy machine may hold a presentation back until two
// flashes fall into it, so a few may merge; the latch that keeps a short
// flash for the next presentation is tested with the emulated VGA.
TEST_F(LiveDemo, EveryBorderFlashReachesTheWindow) {
    char folderTemplate[] = "/tmp/demo-flash-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    XmModule module;
    module.channels = 1;
    module.speed = 3;  // 60 ms rows at 125 BPM
    module.orders = {0};
    module.patterns = {makeXmPattern(64, 1)};
    for (int row = 0; row < 64; row += 2) {
        xmCellAt(module.patterns[0], row, 0) = {.effect = xmEffectSync, .parameter = 0x42};
    }
    ASSERT_EQ(writeXmFile(folder + "/intern2.xm", module), "");

    DemoRun run;
    XWindowFound window;
    Clock::time_point shown;
    ASSERT_NO_FATAL_FAILURE(startToDisclaimer(run, window, shown, folder));
    typeInto(window, "Escape");  // the program ends when the disclaimer does
    const ScreenLayout layout = layoutScreen(window.width, window.height);
    const int x = layout.frame.x + 3;
    const int y = layout.frame.y + 3;
    std::vector<double> flashes;  // when a white border was first seen, ms
    bool white = false;
    while (millisecondsSince(shown) < 1700) {
        const uint32_t border = xReadPixel(window, x, y);
        const double at = std::chrono::duration<double, std::milli>(Clock::now() - shown).count();
        if (border == rgb(15) && !white) {
            flashes.push_back(at);
        }
        white = border == rgb(15);
        std::this_thread::sleep_for(milliseconds(2));  // leave the X server to the program
    }
    const int status = run.waitForEnd(10000);
    std::filesystem::remove_all(folder);
    ASSERT_GE(flashes.size(), 5u) << "hardly any flash seen";
    std::vector<double> spacing;
    for (size_t i = 1; i < flashes.size(); ++i) {
        spacing.push_back(flashes[i] - flashes[i - 1]);
    }
    std::sort(spacing.begin(), spacing.end());
    const double flashPeriodMs = spacing[spacing.size() / 2];  // the median
    EXPECT_NEAR(flashPeriodMs, 120.0, 15.0);
    const int played = static_cast<int>(std::lround((flashes.back() - flashes.front()) / flashPeriodMs)) + 1;
    EXPECT_GE(static_cast<int>(flashes.size()) * 10, played * 8)
        << flashes.size() << " flashes seen of " << played << ": " << testing::PrintToString(flashes);
    EXPECT_LE(static_cast<int>(flashes.size()), played + 1);  // none that the music did not play
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Waits until the program has the terminal in raw mode.
bool waitForRawTerminal(DemoRun& run) {
    for (int i = 0; i < 1000; ++i) {
        termios now{};
        tcgetattr(run.slave, &now);
        if ((now.c_lflag & ECHO) == 0) {
            return true;
        }
        run.drain(10);
    }
    return false;
}

TEST_F(LiveDemo, OneArgumentOpensTheSetupScreensWhereEscCancels) {
    DemoRun run;
    startDemo(run, {"setup"}, true, true);
    ASSERT_TRUE(waitForRawTerminal(run)) << run.output << run.errors;
    run.drain(200);
    const std::string screens = run.output;
    EXPECT_EQ(screens.find("Initializing"), std::string::npos);  // nothing started before the screens
    ASSERT_EQ(write(run.out, "\x1b", 1), 1);
    const int status = run.waitForEnd(10000);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << run.errors;
    EXPECT_NE(run.output.find("User exit!\r\n"), std::string::npos) << run.output;  // the terminal adds the \r
    EXPECT_EQ(run.output.find("Initializing"), std::string::npos);
    termios after{};
    tcgetattr(run.slave, &after);
    EXPECT_TRUE(sameSettings(after, run.terminalBefore));
}

TEST_F(LiveDemo, CtrlCInTheSetupScreensEndsTheProgramAndRestoresTheTerminal) {
    DemoRun run;
    startDemo(run, {"setup"}, true, true);
    ASSERT_TRUE(waitForRawTerminal(run)) << run.output << run.errors;
    ASSERT_EQ(write(run.out, "\x03", 1), 1);
    const int status = run.waitForEnd(10000);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    termios after{};
    tcgetattr(run.slave, &after);
    EXPECT_TRUE(sameSettings(after, run.terminalBefore));
}

// The colours (0xRRGGBB) a palette shows for the pixels of a picture.
std::set<uint32_t> coloursOf(const std::vector<uint8_t>& pixels, const Palette& palette) {
    std::set<uint32_t> colours;
    for (const uint8_t index : pixels) {
        colours.insert((uint32_t{dacTo8Bit(palette[3 * index + 2])} << 16) |
                       (uint32_t{dacTo8Bit(palette[3 * index + 1])} << 8) | dacTo8Bit(palette[3 * index]));
    }
    return colours;
}

// What the pictures of the data folder let a screenshot tell: each part's
// colours, and the colours only its moving object shows (the ribbon's texels
// that the scrolling picture never uses; the star's that the backdrop never
// uses).
struct PartColours {
    std::set<uint32_t> palette;
    std::set<uint32_t> objectOnly;
};

PartColours partColours(const char* objectFile, size_t objectPixels, const char* backdropFile,
                        size_t backdropPixels, bool objectPaletteFirst) {
    GifScreen screen;
    Palette objectPalette{};
    Palette backdropPalette{};
    std::vector<uint8_t> object(objectPixels);
    std::vector<uint8_t> backdrop(backdropPixels);
    const std::string folder = std::string(DEMO_DATA) + "/";
    // Each part shows one palette: the sprite's (loaded first) in part one,
    // the texture's (loaded last) in part two.
    if (objectPaletteFirst) {
        EXPECT_NE(loadGif((folder + objectFile).c_str(), screen, objectPalette, object.data(), object.size()), 0);
        EXPECT_NE(loadGif((folder + backdropFile).c_str(), screen, backdropPalette, backdrop.data(), backdrop.size()), 0);
    } else {
        EXPECT_NE(loadGif((folder + backdropFile).c_str(), screen, backdropPalette, backdrop.data(), backdrop.size()), 0);
        EXPECT_NE(loadGif((folder + objectFile).c_str(), screen, objectPalette, object.data(), object.size()), 0);
    }
    PartColours colours;
    std::vector<uint8_t> everyIndex(256);
    std::iota(everyIndex.begin(), everyIndex.end(), uint8_t{0});
    colours.palette = coloursOf(everyIndex, objectPalette);
    colours.objectOnly = coloursOf(object, objectPalette);
    for (const uint32_t colour : coloursOf(backdrop, objectPalette)) {
        colours.objectOnly.erase(colour);
    }
    return colours;
}

// How a screenshot of the picture area looks against a part's colours.
struct PartSeen {
    int outsidePalette = 0;  // pixels in none of the part's colours
    int object = 0;          // pixels in the moving object's own colours
};

PartSeen look(const XWindowFound& window, const PartColours& colours) {
    const std::vector<uint32_t> pixels = xCapture(window);
    const ScreenLayout layout = layoutScreen(window.width, window.height);
    const PixelRect& picture = layout.picture;
    PartSeen seen;
    if (pixels.size() != static_cast<size_t>(window.width) * static_cast<size_t>(window.height)) {
        seen.outsidePalette = screenBytes;
        return seen;
    }
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const int windowX = picture.x + (2 * x + 1) * picture.width / (2 * screenWidth);
            const int windowY = picture.y + (2 * y + 1) * picture.height / (2 * screenHeight);
            const uint32_t colour = pixels[static_cast<size_t>(windowY) * static_cast<size_t>(window.width) +
                                           static_cast<size_t>(windowX)];
            seen.outsidePalette += colours.palette.count(colour) == 0 ? 1 : 0;
            seen.object += colours.objectOnly.count(colour) != 0 ? 1 : 0;
        }
    }
    return seen;
}

// Esc as a person presses it: down, held for holdSeconds, up.
void pressEscape(const XWindowFound& window, const char* holdSeconds) {
    const pid_t typist = fork();
    if (typist == 0) {
        setenv("DISPLAY", xServer.name.c_str(), 1);
        const std::string id = std::to_string(window.id);
        execlp("xdotool", "xdotool", "windowfocus", "--sync", id.c_str(), "keydown", "Escape", "sleep", holdSeconds,
               "keyup", "Escape", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(typist, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
}

// Esc goes down in the window, or (window null) up again wherever the
// focus is: the window may be gone by then, and the X server is shared by
// the tests that follow.
void escapeKey(const XWindowFound* window) {
    const pid_t typist = fork();
    if (typist == 0) {
        setenv("DISPLAY", xServer.name.c_str(), 1);
        if (window == nullptr) {
            execlp("xdotool", "xdotool", "keyup", "Escape", static_cast<char*>(nullptr));
        } else {
            const std::string id = std::to_string(window->id);
            execlp("xdotool", "xdotool", "windowfocus", "--sync", id.c_str(), "keydown", "Escape",
                   static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int status = 0;
    waitpid(typist, &status, 0);
}

// Part one until Esc, part two until Esc, then the teardown. An ordinary
// press in part one, held 150 ms (part two sets up in far less), leads into
// part two; Esc held there ends the show after part two's next frame.
TEST_F(LiveDemo, EscInPartOneLeadsToPartTwoAndEscThereEndsTheShow) {
    const PartColours partOne = partColours("klumm2.gif", 25100, "bg.gif", 900000, true);
    const PartColours partTwo = partColours("plo1.gif", 589824, "plobak.gif", 65536, false);
    ASSERT_GT(partOne.objectOnly.size(), 20u);
    ASSERT_GT(partTwo.objectOnly.size(), 20u);
    auto isPart = [](const PartSeen& seen, int objectPixels) {
        return seen.outsidePalette < screenBytes / 100 && seen.object >= objectPixels;
    };
    DemoRun run;
    XWindowFound window;
    Clock::time_point shown;
    ASSERT_NO_FATAL_FAILURE(startToDisclaimer(run, window, shown));
    // Part one: the ribbon over the scrolling picture, in the sprite's colours.
    PartSeen seen;
    int ended = -1;
    while (millisecondsSince(shown) < 15000 && ended == -1 && !isPart(seen = look(window, partOne), 8000)) {
        ended = run.waitForEnd(200);
    }
    ASSERT_EQ(ended, -1) << "demo ended before part one was seen: " << ended << run.errors;
    // The other part's colours do not describe this screen.
    EXPECT_FALSE(isPart(look(window, partTwo), 1500));
    ASSERT_TRUE(isPart(seen, 8000)) << "part one not seen: " << seen.outsidePalette << " pixels off its colours, "
                                     << seen.object << " of the ribbon";
    // One press: part two shows, the star over its backdrop in the texture's colours.
    ASSERT_NO_FATAL_FAILURE(pressEscape(window, "0.15"));
    const Clock::time_point pressed = Clock::now();
    bool partTwoSeen = false;
    while (!partTwoSeen && millisecondsSince(pressed) < 10000 && run.waitForEnd(50) == -1) {
        partTwoSeen = isPart(seen = look(window, partTwo), 1500);
    }
    ASSERT_TRUE(partTwoSeen) << "part two not seen after one press of Esc in part one" << run.errors;
    EXPECT_FALSE(isPart(look(window, partOne), 8000));
    // Esc held in part two: the teardown, exit code 0, the console untouched.
    escapeKey(&window);
    const int status = run.waitForEnd(10000);
    escapeKey(nullptr);
    ASSERT_NE(status, -1) << "part two did not end on Esc";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << run.errors;
    EXPECT_EQ(run.output, expectedOutput);
    EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
}

// Needs no X server: demo is started without any display.
TEST(LiveDemoWithoutDisplay, SaysThereIsNoDisplayAndHowToRenderToAFileInstead) {
    DemoRun run;
    startDemo(run, {}, false, false);
    const int status = run.waitForEnd(20000);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(run.output, "");  // before anything else happens
    EXPECT_NE(run.errors.find("no display"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("demo-capture"), std::string::npos) << run.errors;
}

}  // namespace
