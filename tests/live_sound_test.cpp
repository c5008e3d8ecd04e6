// The live music player on SDL's dummy audio driver (and without sound):
// detection, the timer thread driving the frame tick and the music, sync
// calls in the order virtual time gives them, a clean shutdown in any state,
// and the program's error exit for bad modules.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/frame_clock.h"
#include "control/run_sequence.h"
#include "display/screen.h"
#include "platform/hardware.h"
#include "platform/live/live.h"
#include "platform/live/sound.h"
#include "platform/music_player.h"
#include "platform/music_engine.h"
#include "tests/support/test_modules.h"

namespace {

struct SyncCall {
    uint32_t value = 0;
    uint32_t position = 0;
    uint32_t row = 0;
    bool operator==(const SyncCall&) const = default;
};

std::mutex recordLock;
std::vector<SyncCall> syncCalls;
std::atomic<int> frameTicks{0};
std::atomic<int> inCallback{0};
std::atomic<bool> overlapped{false};
std::atomic<bool> otherThread{false};
std::thread::id callbackThread;

void enter() {
    if (inCallback.fetch_add(1) != 0) {
        overlapped = true;
    }
    const std::lock_guard<std::mutex> guard(recordLock);
    if (callbackThread == std::thread::id{}) {
        callbackThread = std::this_thread::get_id();
    } else if (callbackThread != std::this_thread::get_id()) {
        otherThread = true;
    }
}

void onFrame() {
    enter();
    ++frameTicks;
    --inCallback;
}

void onSync(uint32_t value, uint32_t position, uint32_t row) {
    enter();
    {
        const std::lock_guard<std::mutex> guard(recordLock);
        syncCalls.push_back({value, position, row});
    }
    --inCallback;
}

std::vector<SyncCall> recordedSyncs() {
    const std::lock_guard<std::mutex> guard(recordLock);
    return syncCalls;
}

void sleepMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Waits until done() holds, checking every few milliseconds; false when the
// deadline (far beyond what a loaded machine needs) passes first.
bool waitFor(const std::function<bool()>& done, int deadlineMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        sleepMs(2);
    }
    return true;
}

// Long enough for several frame ticks (14 ms each) to fall due: what must
// not happen in this time does not happen at all.
constexpr int quietMs = 100;

// Eight rows a position, one row every 2 ticks (40 ms): a W on every other
// row, with its position and row in the value.
XmModule busyModule() {
    XmModule module = testModule(2, {0, 1, 0, 1}, 2, 8);
    for (int pattern = 0; pattern < 2; ++pattern) {
        xmCellAt(module.patterns[pattern], 0, 0) = {.note = 49, .instrument = 1, .volume = 0, .effect = 0,
                                                    .parameter = 0};
        for (int row = 0; row < 8; row += 2) {
            xmCellAt(module.patterns[pattern], row, 1) = syncCell(static_cast<uint8_t>(pattern * 16 + row));
        }
    }
    return module;
}

class LiveSound : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        modulePath = (folder / "busy.xm").string();
        ASSERT_EQ(writeXmFile(modulePath, busyModule()), "");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        syncCalls.clear();
        frameTicks = 0;
        callbackThread = std::thread::id{};
        overlapped = false;
        otherThread = false;
    }
    void TearDown() override {
        liveSoundShutdown();
        std::filesystem::remove_all(folder);
    }

    // The sync calls of the module on virtual time, in order.
    std::vector<SyncCall> expectedSyncs() {
        EXPECT_EQ(engineInit(liveDefaultMixingRate), 1);
        MusicModule module = engineLoadModule(modulePath.c_str());
        const uint32_t handle = enginePlay(module, 1);
        (void)engineSetSyncCallback(handle, onSync);
        std::span<const int16_t> audio;
        for (int tick = 0; tick < 400 && engineRenderTick(audio); ++tick) {
            engineHear(engineRenderedFrames());
        }
        engineClose();
        std::vector<SyncCall> expected = recordedSyncs();
        syncCalls.clear();
        callbackThread = std::thread::id{};
        return expected;
    }

    // Plays the module for a while and checks what came.
    void playAndCheck() {
        const std::vector<SyncCall> expected = expectedSyncs();
        ASSERT_EQ(playerInit(), 1) << playerErrorMessage(playerLastError());
        MusicModule module = playerLoadModule(modulePath.c_str());
        ASSERT_NE(module, nullptr);
        ASSERT_EQ(playerSetTimerCallbacks(playerMeasureRefreshRate(), 1, onFrame, nullptr, nullptr), 1);
        const uint32_t handle = playerPlayModule(module, 1);
        ASSERT_NE(handle, 0u);
        ASSERT_EQ(playerSetSyncCallback(handle, onSync), 1);
        // Eight sync calls, heard in about 700 ms.
        ASSERT_TRUE(waitFor([] { return recordedSyncs().size() >= 8; }));
        PlayStatus status;
        ASSERT_EQ(playerGetPlayStatus(handle, &status), 1);
        ASSERT_EQ(playerSetSyncCallback(handle, nullptr), 1);
        const std::vector<SyncCall> seen = recordedSyncs();
        ASSERT_FALSE(seen.empty());
        ASSERT_LE(seen.size(), expected.size());
        EXPECT_TRUE(std::equal(seen.begin(), seen.end(), expected.begin()));
        EXPECT_EQ(status.syncInfo, static_cast<int32_t>(seen.back().value));
        EXPECT_GT(frameTicks.load(), 0);
        EXPECT_FALSE(overlapped.load());
        EXPECT_FALSE(otherThread.load());

        // Teardown order of the program; nothing is called afterwards.
        ASSERT_EQ(playerStopModule(handle), 1);
        ASSERT_EQ(playerFreeModule(module), 1);
        ASSERT_EQ(playerRemoveTimerCallbacks(), 1);
        const int ticksAfterRemoval = frameTicks.load();
        sleepMs(quietMs);
        EXPECT_EQ(frameTicks.load(), ticksAfterRemoval);
        EXPECT_EQ(recordedSyncs().size(), seen.size());
        ASSERT_EQ(playerClose(), 1);
    }

    std::filesystem::path folder;
    std::string modulePath;
};

TEST_F(LiveSound, DetectsTheDummyOutputAndFindsNoneWhenNoDriverOpens) {
    (void)playerStartup();
    EXPECT_EQ(playerDetectSoundCard(), 1);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(playerDetectSoundCard(), 0);
    EXPECT_EQ(playerLastError(), playerErrorNoSoundDevice);
    EXPECT_EQ(std::string(playerErrorMessage(playerLastError())).rfind("No sound output", 0), 0u);
    EXPECT_EQ(playerMeasureRefreshRate(), 70086u);
}

TEST_F(LiveSound, PlaysThroughTheAudioQueueWithSyncsInOrder) {
    (void)playerStartup();
    ASSERT_EQ(playerDetectSoundCard(), 1);
    playAndCheck();
}

TEST_F(LiveSound, PlaysAtFullSpeedWithNoSound) {
    (void)playerStartup();
    LiveSoundConfig config;
    config.sound = false;
    setLiveSoundConfig(config);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);  // SDL audio is never asked
    playAndCheck();
}

TEST_F(LiveSound, ShutsDownInAnyStateAndMoreThanOnce) {
    liveSoundShutdown();
    EXPECT_EQ(playerClose(), 1);
    (void)playerStartup();
    ASSERT_EQ(playerInit(), 1);
    MusicModule module = playerLoadModule(modulePath.c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(playerSetTimerCallbacks(70086, 1, onFrame, nullptr, nullptr), 1);
    const uint32_t handle = playerPlayModule(module, 1);
    ASSERT_NE(handle, 0u);
    // The Esc path after the disclaimer: the music still plays at the end.
    ASSERT_TRUE(waitFor([] { return frameTicks.load() >= 5 && liveAudioProbe().renderedFrames > 0; }));
    liveSoundShutdown();
    const int ticks = frameTicks.load();
    sleepMs(quietMs);
    EXPECT_EQ(frameTicks.load(), ticks);
    PlayStatus status;
    EXPECT_EQ(playerGetPlayStatus(handle, &status), 0);
    liveSoundShutdown();
    EXPECT_EQ(playerClose(), 1);
    // And it starts again.
    (void)playerStartup();
    ASSERT_EQ(playerInit(), 1);
    EXPECT_EQ(playerClose(), 1);
}

// The program's own callbacks on the timer thread: frameTick writes the
// border through the attribute controller while the main thread uploads
// palettes through the DAC and the presenter takes views. Each flash of the
// music's W 42 reaches a view, and no upload is disturbed.
TEST_F(LiveSound, FrameTicksAndTheMainThreadShareTheEmulatedVga) {
    XmModule module = testModule(1, {0}, 1, 16);
    for (int row = 0; row < 16; row += 4) {
        xmCellAt(module.patterns[0], row, 0) = syncCell(0x42);
    }
    const std::string path = (folder / "flash.xm").string();
    ASSERT_EQ(writeXmFile(path, module), "");
    (void)playerStartup();
    ASSERT_EQ(playerInit(), 1) << playerErrorMessage(playerLastError());
    hardwareSetMode(DisplayMode::graphics);
    MusicModule loaded = playerLoadModule(path.c_str());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(playerSetTimerCallbacks(playerMeasureRefreshRate(), 1, frameTick, nullptr, nullptr), 1);
    const uint32_t handle = playerPlayModule(loaded, 1);
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(playerSetSyncCallback(handle, musicSync), 1);
    const uint32_t startFrame = frameCount.load();

    std::array<Palette, 2> palettes{};
    for (size_t i = 0; i < palettes[0].size(); ++i) {
        palettes[0][i] = static_cast<uint8_t>(i % 64);
        palettes[1][i] = static_cast<uint8_t>(63 - i % 64);
    }
    int flashes = 0;
    int disturbed = 0;
    bool wasWhite = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // W 42 every 4 rows of 2 ticks: a flash every 160 ms.
    for (int upload = 0; flashes < 4 && std::chrono::steady_clock::now() < deadline; ++upload) {
        const Palette& palette = palettes[upload % 2];
        uploadPalette(palette);
        for (int entry = 0; entry < 256; ++entry) {
            const DacColour colour = hardwareDacEntry(entry);
            const DacColour uploaded{palette[3 * entry + 2], palette[3 * entry + 1], palette[3 * entry]};
            disturbed += colour == uploaded ? 0 : 1;
        }
        // A flash is one frame of border 15, seen by the views taken in it.
        const bool white = hardwareTakeView().border == 15;
        flashes += white && !wasWhite ? 1 : 0;
        wasWhite = white;
        sleepMs(1);  // a presenter's pace, not a busy loop
    }
    EXPECT_GE(flashes, 4);
    EXPECT_EQ(disturbed, 0);
    EXPECT_GT(frameCount.load() - startFrame, 10u);
    ASSERT_EQ(playerSetSyncCallback(handle, nullptr), 1);
    ASSERT_EQ(playerStopModule(handle), 1);
    ASSERT_EQ(playerFreeModule(loaded), 1);
    ASSERT_EQ(playerRemoveTimerCallbacks(), 1);
    ASSERT_EQ(playerClose(), 1);
}

TEST_F(LiveSound, FailsToOpenAnOutputDeviceThatDoesNotExist) {
    (void)playerStartup();
    LiveSoundConfig config;
    (void)std::snprintf(config.device.data(), config.device.size(), "no such device");
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    setLiveSoundConfig(config);
    EXPECT_EQ(playerInit(), 0);
    EXPECT_EQ(playerLastError(), playerErrorSoundOutput);
    EXPECT_EQ(playerPlayModule(nullptr, 1), 0u);
    EXPECT_EQ(playerLastError(), playerErrorNotInitialised);
}

// The whole program over the live player, in a child process in a folder of
// its own: what it printed and its exit code.
struct ProgramResult {
    int exitCode = -1;
    std::string output;
};

ProgramResult runDemo(const std::filesystem::path& folder, const std::vector<const char*>& environment) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    (void)std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        // The setup screens must find no terminal.
        dup2(pipeEnds[1], STDIN_FILENO);
        close(pipeEnds[1]);
        std::filesystem::current_path(folder);
        for (size_t i = 0; i + 1 < environment.size(); i += 2) {
            setenv(environment[i], environment[i + 1], 1);
        }
        alarm(20);  // a program that waits for ever fails instead
        char name[] = "demo";
        char* argv[] = {name, nullptr};
        _exit(demoMain(1, argv));
    }
    close(pipeEnds[1]);
    ProgramResult result;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST_F(LiveSound, ProgramEndsWithTheMessageOfABadModule) {
    const std::vector<uint8_t> valid = moduleBytes(busyModule());
    std::vector<uint8_t> random(3000);
    uint32_t seed = 12345;
    for (uint8_t& byte : random) {
        seed = seed * 1103515245 + 12345;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    std::vector<uint8_t> corrupt = valid;
    corrupt[60 + 276 + 5] = 0;  // the first pattern has no rows
    struct Case {
        const char* name;
        bool present;
        std::vector<uint8_t> bytes;
        const char* message;
        bool fifo = false;  // a FIFO with no writer in the module's place
    };
    const std::vector<Case> cases = {
        {"missing", false, {}, "Cannot load intern2.xm: no such file"},
        {"empty", true, {}, "Cannot load intern2.xm: the file is empty"},
        {"truncated", true, std::vector<uint8_t>(valid.begin(), valid.begin() + 400),
         "Cannot load intern2.xm: the module is truncated"},
        {"random", true, random, "Cannot load intern2.xm: not an XM module"},
        {"corrupt", true, corrupt, "Cannot load intern2.xm: the module is corrupt (bad pattern header)"},
        {"fifo", false, {}, "Cannot load intern2.xm: a FIFO, not a regular file", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path run = folder / test.name;
        std::filesystem::create_directories(run);
        if (test.fifo) {
            ASSERT_EQ(mkfifo((run / "intern2.xm").c_str(), 0600), 0);
        }
        if (test.present) {
            std::ofstream out(run / "intern2.xm", std::ios::binary);
            out.write(reinterpret_cast<const char*>(test.bytes.data()), static_cast<std::streamsize>(test.bytes.size()));
        }
        const ProgramResult result = runDemo(run, {"SDL_AUDIODRIVER", "dummy"});
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.output, std::string("Initializing MIDAS Digital Audio System\nLoading music\nMIDAS error: ") +
                                     test.message + "\n");
    }
}

TEST_F(LiveSound, ProgramWithoutSoundDeviceOrTerminalSaysWhatToDo) {
    const ProgramResult result = runDemo(folder, {"SDL_AUDIODRIVER", "no-such-driver"});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.output.rfind("MIDAS error: No sound output", 0), 0u) << result.output;
    EXPECT_NE(result.output.find("SDL_AUDIODRIVER=dummy"), std::string::npos) << result.output;
}

// A body run in a child on a pseudo-terminal while the keys are typed, one
// every 100 ms: what the terminal showed, the body's report and exit code.
struct TerminalRun {
    int exitCode = -1;
    std::string screen;
    std::string report;
};

void readAll(int fd, std::string& into) {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        into.append(buffer, static_cast<size_t>(got));
    }
}

TerminalRun runInTerminal(const std::vector<std::string>& keys, const std::function<std::string()>& body) {
    int reportEnds[2];
    if (pipe(reportEnds) != 0) {
        return {};
    }
    (void)std::fflush(nullptr);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        close(reportEnds[0]);
        const std::string report = body();
        (void)!write(reportEnds[1], report.data(), report.size());
        _exit(0);
    }
    close(reportEnds[1]);
    TerminalRun run;
    std::thread screenReader([&] { readAll(master, run.screen); });
    // The terminal's side, to see its settings and what waits in its input.
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    auto pending = [terminal] {
        int bytes = 0;
        return ioctl(terminal, FIONREAD, &bytes) == 0 ? bytes : -1;
    };
    // The first key once the screens have the terminal in raw mode (typed
    // before, it would be echoed); each further key once the screens have
    // read the one before.
    (void)waitFor([terminal] {
        termios now{};
        return tcgetattr(terminal, &now) == 0 && (now.c_lflag & ECHO) == 0;
    });
    for (const std::string& key : keys) {
        (void)!write(master, key.data(), key.size());
        (void)waitFor([&pending] { return pending() == 0; });
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The terminal's last side closes (and the reader gets its end) only
    // once the reader has taken all the child wrote: a hang-up could drop
    // what is still unread.
    (void)waitFor([master] {
        int bytes = 0;
        return ioctl(master, FIONREAD, &bytes) == 0 && bytes == 0;
    });
    close(terminal);  // the reader ends, with the child's side gone
    screenReader.join();
    close(master);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    readAll(reportEnds[0], run.report);
    close(reportEnds[0]);
    return run;
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Runs the setup screens; reports their result, the last error, the
// configuration and whether the terminal came back as it was.
std::string setupReport() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    (void)playerStartup();
    const int result = playerSetupScreens();
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    const LiveSoundConfig config = liveSoundConfig();
    return "result " + std::to_string(result) + " error " + std::to_string(playerLastError()) + " sound " +
           std::to_string(config.sound ? 1 : 0) + " device '" + config.device.data() + "' rate " +
           std::to_string(config.mixingRate) + (sameSettings(before, after) ? " restored" : " left raw");
}

TEST(LiveSoundSetup, ChoosesTheOutputAndTheRateWithTheKeys) {
    const std::string down = "\x1b[B";
    const std::string up = "\x1b[A";
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"defaults", {"\r", "\r"}, "result 1 error 0 sound 1 device '' rate 44100 restored"},
        {"rate", {"\r", down, down, up, down, "\r"}, "result 1 error 0 sound 1 device '' rate 48000 restored"},
        {"digit", {"\r", "1", "\r"}, "result 1 error 0 sound 1 device '' rate 22050 restored"},
        {"no sound", {down, down, down, down, down, "\r"}, "result 1 error 0 sound 0 device '' rate 44100 restored"},
        {"escape", {"\x1b"}, "result 0 error 0 sound 1 device '' rate 44100 restored"},
        {"escape at the rate", {"\r", "\x1b"}, "result 0 error 0 sound 1 device '' rate 44100 restored"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const TerminalRun run = runInTerminal(test.keys, setupReport);
        EXPECT_EQ(run.report, test.report);
        EXPECT_NE(run.screen.find("Output device"), std::string::npos);
    }
}

TEST(LiveSoundSetup, ProgramWithAnArgumentEndsWithUserExitOnEscape) {
    const TerminalRun run = runInTerminal({"\x1b"}, [] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        char name[] = "demo";
        char argument[] = "setup";
        char* argv[] = {name, argument, nullptr};
        return std::to_string(demoMain(2, argv));
    });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.screen.find("User exit!"), std::string::npos) << run.screen;
    EXPECT_EQ(run.screen.find("Initializing"), std::string::npos);
}

}  // namespace
