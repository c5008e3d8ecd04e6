// The window as a person sees it, on an X server of the test's own (Xvfb,
// 1920x1080): the picture measured pixel by pixel in each look at three
// window sizes, the look keys and DEMO_LOOK, and the sound setup screens in
// the window when there is neither a sound device nor a terminal. Skipped,
// with the reason, only where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "control/run_sequence.h"
#include "platform/font.h"
#include "platform/hardware.h"
#include "platform/picture_plan.h"
#include "platform/text_screen.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The test's X server: a screen large enough for a 1920x1080 window.
constexpr char largeScreen[] = "1920x1080x24";

// A program run on the test's X server with no terminal: a session of its
// own (no controlling terminal), standard input /dev/null, its output and
// errors collected.
struct ProgramRun {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    std::string output;
    std::string errors;

    ~ProgramRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (const int fd : {out, err}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    void drain(int timeoutMs) {
        pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) <= 0) {
            return;
        }
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    (i == 0 ? output : errors).append(buffer, static_cast<size_t>(got));
                } else {
                    close(fds[i].fd);
                    (i == 0 ? out : err) = -1;
                }
            }
        }
    }

    bool readUntil(const std::string& text, int timeoutMs) {
        const auto end = Clock::now() + milliseconds(timeoutMs);
        while (output.find(text) == std::string::npos) {
            if (Clock::now() >= end || (out < 0 && err < 0)) {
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
        while (out >= 0 || err >= 0) {
            drain(100);
        }
        return status;
    }
};

void start(ProgramRun& run, const char* program, const std::vector<std::string>& settings, const char* folder = ".") {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry = *variable;
        if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
            !entry.starts_with("SDL_AUDIODRIVER=") && !entry.starts_with("SDL_VIDEODRIVER=") &&
            !entry.starts_with("DEMO_LOOK=") && !entry.starts_with("ASAN_OPTIONS=")) {
            environment.emplace_back(entry);
        }
    }
    environment.push_back("DISPLAY=" + xServer.name);
    // The system libraries behind the window keep memory at exit that the
    // sanitizer build's leak check would report.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizerOptions != nullptr ? sanitizerOptions : "") +
                          ":detect_leaks=0");
    environment.insert(environment.end(), settings.begin(), settings.end());
    int outPipe[2];
    int errPipe[2];
    ASSERT_EQ(pipe(outPipe), 0);
    ASSERT_EQ(pipe(errPipe), 0);
    run.pid = fork();
    ASSERT_GE(run.pid, 0);
    if (run.pid == 0) {
        setsid();
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        if (chdir(folder) != 0) {
            _exit(126);
        }
        std::vector<char*> envp;
        envp.reserve(environment.size() + 1);
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program), nullptr};
        execve(program, argv, envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    run.out = outPipe[0];
    run.err = errPipe[0];
}

// xdotool acting on the window as a user does (XTEST).
void xdotool(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", xServer.name.c_str(), 1);
        std::vector<char*> argv = {const_cast<char*>("xdotool")};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp("xdotool", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
}

void typeKey(const XWindowFound& window, const char* key) {
    xdotool({"windowfocus", "--sync", std::to_string(window.id), "key", key});
}

// Waits until the window's title is the one given.
bool titleBecomes(const XWindowFound& window, const std::string& title) {
    for (int i = 0; i < 300 && xWindowName(window) != title; ++i) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    return xWindowName(window) == title;
}

// Sizes the window, its top left corner at the screen's (so that all of
// it can be read back), and waits until the X server says it has that size.
XWindowFound resize(const XWindowFound& window, int width, int height) {
    xdotool({"windowmove", std::to_string(window.id), "0", "0"});
    xdotool({"windowsize", std::to_string(window.id), std::to_string(width), std::to_string(height)});
    XWindowFound now = xLookAgain(window);
    for (int i = 0; i < 300 && (now.width != width || now.height != height); ++i) {
        std::this_thread::sleep_for(milliseconds(10));
        now = xLookAgain(window);
    }
    return now;
}

// The pattern program's colours (tests/support/window_pattern.cpp): red
// full in odd columns, green full in odd rows, blue at 32 of 63 in the
// picture and full in the band.
constexpr uint32_t pictureBlue = dacTo8Bit(32);
constexpr uint32_t bandRgb = 0x0000FF;

// One line of the window across the picture (red tells the columns apart)
// or down it (green, the rows).
struct LineMeasure {
    std::vector<int> runs;      // pure screen pixels of each VGA column (row), in order
    std::vector<int> blends;    // blended screen pixels between each two neighbours
    std::vector<double> sizes;  // each one's apparent size: its pure pixels and its share of the blends beside it
    int bandBefore = 0;         // pure band pixels before and after the picture
    int bandAfter = 0;
    int blackBefore = 0;        // black pixels around the frame
    int blackAfter = 0;
    double span = 0;            // the picture's apparent length
    int blended = 0;            // screen pixels in the picture that blend two colours
    std::string problem;        // empty when the line reads as pure runs and blends between them
};

LineMeasure measureLine(const std::vector<uint32_t>& line, int shift) {
    LineMeasure measure;
    const int count = static_cast<int>(line.size());
    auto level = [&](int i) { return static_cast<int>((line[static_cast<size_t>(i)] >> shift) & 0xFF); };
    auto blue = [&](int i) { return line[static_cast<size_t>(i)] & 0xFF; };
    // Black, the band (and any blends of the two), then the picture; the same from the other end.
    int first = 0;
    for (; first < count && line[static_cast<size_t>(first)] == 0; ++first) {
        ++measure.blackBefore;
    }
    for (; first < count && blue(first) != pictureBlue; ++first) {
        measure.bandBefore += line[static_cast<size_t>(first)] == bandRgb ? 1 : 0;
    }
    int last = count - 1;
    for (; last >= first && line[static_cast<size_t>(last)] == 0; --last) {
        ++measure.blackAfter;
    }
    for (; last >= first && blue(last) != pictureBlue; --last) {
        measure.bandAfter += line[static_cast<size_t>(last)] == bandRgb ? 1 : 0;
    }
    if (first > last) {
        measure.problem = "no picture on the line";
        return measure;
    }
    // The first and last one's shares of a blend with the band beside them.
    auto bandShare = [&](int i) {
        return i >= 0 && i < count && line[static_cast<size_t>(i)] != bandRgb && line[static_cast<size_t>(i)] != 0
                   ? (255.0 - blue(i)) / (255.0 - pictureBlue)
                   : 0.0;
    };
    measure.span = last - first + 1 + bandShare(first - 1) + bandShare(last + 1);
    for (int i = first; i <= last; ++i) {
        measure.blended += level(i) != 0 && level(i) != 255 ? 1 : 0;
    }
    // The picture: runs of pure columns (level 0 or 255), blends between.
    int runClass = -1;
    int pendingBlends = 0;
    std::vector<double> blendShares;  // the next run's colour's share of each pending blend
    for (int i = first; i <= last; ++i) {
        if (blue(i) != pictureBlue) {
            measure.problem = "band colour inside the picture at " + std::to_string(i);
            return measure;
        }
        const int value = level(i);
        if (value != 0 && value != 255) {
            ++pendingBlends;
            blendShares.push_back(value / 255.0);
            continue;
        }
        const int cls = value == 255 ? 1 : 0;
        if (cls == runClass && pendingBlends == 0) {
            ++measure.runs.back();
            continue;
        }
        if (cls == runClass || (runClass == -1 && cls != 0)) {
            measure.problem = "a column or row with no pure pixel before pixel " + std::to_string(i);
            return measure;
        }
        if (runClass != -1) {
            measure.blends.push_back(pendingBlends);
            double before = 0;
            double after = 0;
            for (const double share : blendShares) {
                // share: of colour class 1
                before += runClass == 1 ? share : 1 - share;
                after += cls == 1 ? share : 1 - share;
            }
            measure.sizes.back() += before;
            measure.sizes.push_back(after);
        } else {
            measure.sizes.push_back(0);
        }
        measure.runs.push_back(1);
        runClass = cls;
        pendingBlends = 0;
        blendShares.clear();
    }
    if (pendingBlends != 0) {
        measure.problem = "blended pixels after the last pure one";
        return measure;
    }
    for (size_t i = 0; i < measure.runs.size(); ++i) {
        measure.sizes[i] += measure.runs[i];
    }
    measure.sizes.front() += bandShare(first - 1);
    measure.sizes.back() += bandShare(last + 1);
    return measure;
}

struct PictureMeasure {
    LineMeasure across;  // the window's middle row
    LineMeasure down;    // its middle column
};

PictureMeasure measurePicture(const XWindowFound& window, const std::vector<uint32_t>& pixels) {
    std::vector<uint32_t> row(pixels.begin() + static_cast<ptrdiff_t>(window.height / 2) * window.width,
                              pixels.begin() + static_cast<ptrdiff_t>(window.height / 2 + 1) * window.width);
    std::vector<uint32_t> column;
    column.reserve(static_cast<size_t>(window.height));
    for (int y = 0; y < window.height; ++y) {
        column.push_back(pixels[static_cast<size_t>(y) * static_cast<size_t>(window.width) +
                                static_cast<size_t>(window.width / 2)]);
    }
    return {measureLine(row, 16), measureLine(column, 8)};
}

// Looks at the window until it stays the same for 100 ms (six host frames:
// the window shows a new size or look at the host's next frame) with the
// frame centred (and with blocks expected, every column and row a pure run
// of its own). At most three seconds.
std::vector<uint32_t> settledCapture(const XWindowFound& window, bool blocks) {
    std::vector<uint32_t> previous;
    Clock::time_point sameSince = Clock::now();
    const auto end = Clock::now() + milliseconds(3000);
    for (;;) {
        std::vector<uint32_t> pixels = xCapture(window);
        const bool whole = pixels.size() == static_cast<size_t>(window.width) * static_cast<size_t>(window.height);
        if (!whole || pixels != previous) {
            sameSince = Clock::now();
        } else if (Clock::now() - sameSince >= milliseconds(100)) {
            const PictureMeasure measure = measurePicture(window, pixels);
            const bool centred = std::abs(measure.across.blackBefore - measure.across.blackAfter) <= 1 &&
                                 std::abs(measure.down.blackBefore - measure.down.blackAfter) <= 1;
            const bool pure = measure.across.problem.empty() && measure.down.problem.empty() &&
                              measure.across.runs.size() == static_cast<size_t>(screenWidth) &&
                              measure.down.runs.size() == static_cast<size_t>(screenHeight);
            if (centred && (pure || !blocks)) {
                return pixels;
            }
        }
        if (Clock::now() >= end) {
            return pixels;
        }
        previous = std::move(pixels);
        std::this_thread::sleep_for(milliseconds(10));
    }
}

std::string histogram(const std::vector<int>& values) {
    std::map<int, int> counts;
    for (const int value : values) {
        ++counts[value];
    }
    std::string text;
    for (const auto& [value, times] : counts) {
        text += (text.empty() ? "" : ", ") + std::to_string(value) + " px x" + std::to_string(times);
    }
    return text;
}

std::string describe(const LineMeasure& line) {
    if (!line.problem.empty()) {
        return std::to_string(line.blended) + " blended pixels of " + std::to_string(std::lround(line.span)) +
               ", band " + std::to_string(line.bandBefore) + "+" + std::to_string(line.bandAfter);
    }
    char sizes[96];
    const auto [smallest, largest] = std::minmax_element(line.sizes.begin(), line.sizes.end());
    (void)std::snprintf(sizes, sizeof sizes, "apparent size %.3f..%.3f", line.sizes.empty() ? 0 : *smallest,
                        line.sizes.empty() ? 0 : *largest);
    return "pure runs {" + histogram(line.runs) + "}, blends between neighbours {" + histogram(line.blends) + "}, " +
           sizes + ", band " + std::to_string(line.bandBefore) + "+" + std::to_string(line.bandAfter);
}

class LiveWindow : public XServerSuite<largeScreen> {};

// At three sizes (a 1920x1080 window covers the whole screen: without a
// window manager under Xvfb full screen is not granted, and the picture is
// drawn for the size alone), each look as F10 brings it: every VGA column
// and row measured along the window's middle row and column.
// - pixel-perfect: every column and every row exactly the same number of
//   screen pixels, no blend anywhere, the band four of them.
// - sharp: at most one blended screen pixel between two neighbours, pure
//   runs of at most two neighbouring lengths, and every one the same
//   apparent size (its pure pixels and its share of the blends beside it)
//   to within a third of a screen pixel: two-tap linear filtering of whole
//   blocks comes that close for any picture at least twice the frame's size
//   (nearest neighbour's sizes differ by a whole pixel); the picture 4:3.
// - smooth: the picture 4:3.
TEST_F(LiveWindow, EachLookShowsEveryVgaPixelAsItPromisesAtEverySize) {
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(start(run, WINDOW_PATTERN_PROGRAM, {"SDL_AUDIODRIVER=dummy"}));
    XWindowFound window = xFindWindow("demo");
    ASSERT_NE(window.id, 0u) << run.errors;
    ASSERT_TRUE(titleBecomes(window, "demo - sharp"));
    const struct {
        int width, height;
    } sizes[] = {{1024, 768}, {1366, 768}, {1920, 1080}};
    for (const auto& size : sizes) {
        window = resize(window, size.width, size.height);
        ASSERT_EQ(window.width, size.width);
        ASSERT_EQ(window.height, size.height);
        for (const Look look : {Look::sharp, Look::pixelPerfect, Look::smooth}) {
            const std::string name = lookName(look);
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " + name);
            ASSERT_TRUE(titleBecomes(window, "demo - " + name)) << xWindowName(window);
            const std::vector<uint32_t> pixels = settledCapture(window, look != Look::smooth);
            ASSERT_EQ(pixels.size(), static_cast<size_t>(window.width) * static_cast<size_t>(window.height));
            const PictureMeasure measure = measurePicture(window, pixels);
            std::printf("%dx%d %s\n  across: %s\n  down:   %s\n", size.width, size.height, name.c_str(),
                        describe(measure.across).c_str(), describe(measure.down).c_str());
            if (look != Look::pixelPerfect) {
                // 4:3 within one screen pixel on each side's rounding.
                EXPECT_NEAR(measure.across.span * 3, measure.down.span * 4, 8.0);
            }
            for (const LineMeasure* line : {&measure.across, &measure.down}) {
                const bool across = line == &measure.across;
                SCOPED_TRACE(across ? "across" : "down");
                if (look == Look::smooth) {
                    continue;
                }
                ASSERT_EQ(line->problem, "");
                ASSERT_EQ(line->runs.size(), static_cast<size_t>(across ? screenWidth : screenHeight));
                const auto [shortest, longest] = std::minmax_element(line->runs.begin(), line->runs.end());
                const int mostBlends = *std::max_element(line->blends.begin(), line->blends.end());
                const auto [smallest, largest] = std::minmax_element(line->sizes.begin(), line->sizes.end());
                if (look == Look::pixelPerfect) {
                    EXPECT_EQ(*shortest, *longest);
                    EXPECT_EQ(mostBlends, 0);
                    EXPECT_EQ(line->bandBefore, 4 * *shortest);
                    EXPECT_EQ(line->bandAfter, 4 * *shortest);
                    EXPECT_LE(std::abs(line->blackBefore - line->blackAfter), 1);  // centred
                }
                if (look == Look::sharp) {
                    EXPECT_LE(mostBlends, 1);
                    EXPECT_LE(*longest - *shortest, 1);
                    EXPECT_LT(*largest - *smallest, 1.0 / 3);
                }
            }
            typeKey(window, "F10");
        }
    }
    ASSERT_TRUE(titleBecomes(window, "demo - sharp"));
    // The look keys never reached the program's keyboard.
    xCloseWindow(window);
    const int status = run.waitForEnd(10000);
    ASSERT_TRUE(WIFEXITED(status)) << status << run.errors;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(run.output, "");
}


TEST_F(LiveWindow, DemoLookChoosesTheFirstLookAndAnUnknownOneIsReported) {
    const struct {
        const char* setting;
        const char* title;
        const char* message;  // on standard error, or empty
    } cases[] = {
        {"DEMO_LOOK=smooth", "demo - smooth", ""},
        {"DEMO_LOOK=pixel-perfect", "demo - pixel-perfect", ""},
        {"DEMO_LOOK=sharp", "demo - sharp", ""},
        {"DEMO_LOOK=", "demo - sharp", ""},
        {"DEMO_LOOK=Smooth", "demo - sharp",
         "demo: DEMO_LOOK=Smooth is not a look (sharp, pixel-perfect or smooth); showing sharp.\n"},
        {"DEMO_LOOK=\x1b[2J", "demo - sharp", "DEMO_LOOK=?[2J is not a look"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        ProgramRun run;
        ASSERT_NO_FATAL_FAILURE(start(run, WINDOW_PATTERN_PROGRAM, {"SDL_AUDIODRIVER=dummy", c.setting}));
        const XWindowFound window = xFindWindow("demo");
        ASSERT_NE(window.id, 0u) << run.errors;
        EXPECT_TRUE(titleBecomes(window, c.title)) << xWindowName(window);
        xCloseWindow(window);
        const int status = run.waitForEnd(10000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run.errors;
        if (c.message[0] == '\0') {
            EXPECT_EQ(run.errors, "");
        } else {
            EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        }
    }
}

// F10 is the window's own key, like F11: neither port 0x60 nor the
// type-ahead buffer sees it; the next ordinary key arrives as usual.
TEST_F(LiveWindow, TheLookKeyNeverReachesTheProgramsKeyboard) {
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(start(run, WINDOW_PATTERN_PROGRAM, {"SDL_AUDIODRIVER=dummy"}));
    const XWindowFound window = xFindWindow("demo");
    ASSERT_NE(window.id, 0u) << run.errors;
    ASSERT_TRUE(titleBecomes(window, "demo - sharp"));
    typeKey(window, "F10");
    ASSERT_TRUE(titleBecomes(window, "demo - pixel-perfect"));
    // A held so that port 0x60 is seen with its make code, then let go.
    xdotool({"windowfocus", "--sync", std::to_string(window.id), "keydown", "a"});
    ASSERT_TRUE(run.readUntil("port 1e\n", 5000)) << run.output;
    xdotool({"keyup", "a"});
    ASSERT_TRUE(run.readUntil("port 9e\n", 5000)) << run.output;
    ASSERT_TRUE(run.readUntil("key 97\n", 5000)) << run.output;
    // Only A's lines (the key read and the port are looked at in turn).
    std::vector<std::string> lines;
    std::stringstream output(run.output);
    for (std::string line; std::getline(output, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"key 97", "port 1e", "port 9e"})) << run.output;
    xCloseWindow(window);
    const int status = run.waitForEnd(10000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run.errors;
}

// Text as the window shows it, read back cell by cell with the console
// font: a frame of columns x rows cells of 8x8 pixels inside its band, in
// the pixel-perfect look (whole blocks, so that each pixel reads exactly).
struct ShownText {
    std::vector<std::string> rows;                   // '?' where a cell is no glyph in two colours
    std::vector<std::vector<uint32_t>> backgrounds;  // each cell's colour where its glyph is unlit
};

ShownText readText(const XWindowFound& window, const std::vector<uint32_t>& pixels, const FrameShape& shape,
                   int bandColumns, int bandRows) {
    const PicturePlan plan = planPicture(Look::pixelPerfect, window.width, window.height, shape);
    const int columns = (shape.width - 2 * bandColumns) / glyphSize;
    const int rows = (shape.height - 2 * bandRows) / glyphSize;
    ShownText text;
    for (int row = 0; row < rows; ++row) {
        std::string line;
        std::vector<uint32_t> backgrounds;
        for (int column = 0; column < columns; ++column) {
            std::array<uint32_t, 64> cell{};
            for (int y = 0; y < glyphSize; ++y) {
                for (int x = 0; x < glyphSize; ++x) {
                    const int windowX = plan.destination.x +
                                        (bandColumns + column * glyphSize + x) * plan.factorAcross + plan.factorAcross / 2;
                    const int windowY =
                        plan.destination.y + (bandRows + row * glyphSize + y) * plan.factorDown + plan.factorDown / 2;
                    cell[static_cast<size_t>(y) * glyphSize + static_cast<size_t>(x)] =
                        pixels[static_cast<size_t>(windowY) * static_cast<size_t>(window.width) +
                               static_cast<size_t>(windowX)];
                }
            }
            char found = '?';
            uint32_t background = cell[0];
            // Printable ASCII first (a space before a full block), then the rest.
            for (int step = 0; step < 256 && found == '?'; ++step) {
                const int code = (step + 32) % 256;
                const Glyph& glyph = cp437Font[static_cast<size_t>(code)];
                uint32_t lit = 0;
                uint32_t unlit = 0;
                bool litSeen = false;
                bool unlitSeen = false;
                bool fits = true;
                for (int i = 0; i < 64 && fits; ++i) {
                    const bool on = (glyph[static_cast<size_t>(i / 8)] & (0x80 >> (i % 8))) != 0;
                    uint32_t& colour = on ? lit : unlit;
                    bool& seen = on ? litSeen : unlitSeen;
                    fits = !seen || colour == cell[static_cast<size_t>(i)];
                    colour = cell[static_cast<size_t>(i)];
                    seen = true;
                }
                if (fits && (!litSeen || !unlitSeen || lit != unlit)) {
                    found = static_cast<char>(code);
                    background = unlit;
                }
            }
            line += found;
            backgrounds.push_back(background);
        }
        text.rows.push_back(line);
        text.backgrounds.push_back(backgrounds);
    }
    return text;
}

// Waits until the window shows a text with that line somewhere; the text
// as last read.
ShownText waitForText(const XWindowFound& window, const FrameShape& shape, int bandColumns, int bandRows,
                      const std::string& wanted) {
    ShownText text;
    const auto end = Clock::now() + milliseconds(10000);
    while (Clock::now() < end) {
        const std::vector<uint32_t> pixels = xCapture(window);
        if (pixels.size() == static_cast<size_t>(window.width) * static_cast<size_t>(window.height)) {
            text = readText(window, pixels, shape, bandColumns, bandRows);
            for (const std::string& row : text.rows) {
                if (row.find(wanted) != std::string::npos) {
                    return text;
                }
            }
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    return text;
}

int rowWith(const ShownText& text, const std::string& wanted) {
    for (size_t row = 0; row < text.rows.size(); ++row) {
        if (text.rows[row].find(wanted) != std::string::npos) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

std::string allRows(const ShownText& text) {
    std::string all;
    for (const std::string& row : text.rows) {
        all += row + "\n";
    }
    return all;
}

uint32_t textRgb(TextColour colour) {
    const DacColour& entry = vgaDefaultPalette[colour];
    return (uint32_t{dacTo8Bit(entry.red)} << 16) | (uint32_t{dacTo8Bit(entry.green)} << 8) | dacTo8Bit(entry.blue);
}

// demo started as a desktop launcher starts it (no terminal at all) where
// no sound device can be opened: the setup screen stands in its window,
// "No sound" chosen, waiting for a key.
void startToSetupInWindow(ProgramRun& run, XWindowFound& window) {
    ASSERT_NO_FATAL_FAILURE(
        start(run, DEMO_PROGRAM, {"SDL_AUDIODRIVER=no-such-driver", "DEMO_LOOK=pixel-perfect"}, DEMO_DATA));
    window = xFindWindow("demo");
    ASSERT_NE(window.id, 0u) << run.output << run.errors;
    const ShownText screen = waitForText(window, textFrameShape, textBandColumns, textBandRows, "No sound");
    const int heading = rowWith(screen, "Sound setup");
    const int chosen = rowWith(screen, "> 2  No sound");
    ASSERT_EQ(heading, 0) << allRows(screen);
    EXPECT_NE(rowWith(screen, "no sound output was found"), -1) << allRows(screen);
    EXPECT_NE(rowWith(screen, "Output device"), -1) << allRows(screen);
    EXPECT_NE(rowWith(screen, "1  Default output device"), -1) << allRows(screen);
    EXPECT_EQ(rowWith(screen, "Esc to cancel"), textRows - 1) << allRows(screen);
    ASSERT_NE(chosen, -1) << allRows(screen);
    // The choice stands out: its line on cyan, the others on blue.
    const size_t column = screen.rows[static_cast<size_t>(chosen)].find("No sound");
    EXPECT_EQ(screen.backgrounds[static_cast<size_t>(chosen)][column], textRgb(textCyan));
    EXPECT_EQ(screen.backgrounds[static_cast<size_t>(rowWith(screen, "Default output"))][column], textRgb(textBlue));
    EXPECT_EQ(run.output, "");  // nothing started before the screens
}

TEST_F(LiveWindow, WithoutSoundDeviceOrTerminalTheSetupScreensStandInTheWindowAndNoSoundRunsTheShow) {
    ProgramRun run;
    XWindowFound window;
    ASSERT_NO_FATAL_FAILURE(startToSetupInWindow(run, window));
    typeKey(window, "Return");
    // The disclaimer in the window, as the BIOS teletype draws it.
    ASSERT_TRUE(run.readUntil("Loading music\n", 10000)) << run.output << run.errors;
    const std::string_view firstLine = std::string_view(disclaimerText).substr(0, 18);  // " OBS! Detta demo \x84r"
    const ShownText disclaimer =
        waitForText(window, graphicsFrameShape, borderBandColumns, borderBandRows, std::string(firstLine));
    EXPECT_EQ(rowWith(disclaimer, std::string(firstLine)), 0) << allRows(disclaimer);
    xCloseWindow(window);
    const int status = run.waitForEnd(10000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << run.errors;
    EXPECT_EQ(run.output.rfind("Initializing MIDAS Digital Audio System\nLoading music\n", 0), 0u) << run.output;
}

TEST_F(LiveWindow, EscOnTheSetupScreenInTheWindowIsAUserExit) {
    ProgramRun run;
    XWindowFound window;
    ASSERT_NO_FATAL_FAILURE(startToSetupInWindow(run, window));
    typeKey(window, "Escape");
    const int status = run.waitForEnd(10000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << run.errors;
    EXPECT_EQ(run.output, "User exit!\n");
}

}  // namespace
