// The whole show on the scripted platform with the real pictures: part one,
// then part two, each until its end, then the teardown.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/run_sequence.h"
#include "control/show.h"
#include "display/sine_tables.h"
#include "platform/ports.h"
#include "platform/show_progress.h"
#include "tests/support/program_run.h"

namespace {

PlayStatus at(uint32_t position) {
    PlayStatus status;
    status.position = position;
    status.syncInfo = -1;
    return status;
}

// The program run in the data folder, so that it finds its pictures.
ProgramRun runShowProgram(const TestScript& script, const std::string& folder = DEMO_DATA_DIR) {
    return runInChild(script, [&folder] {
        if (chdir(folder.c_str()) != 0) {
            return 99;
        }
        alarm(60);  // a program that waits for ever fails instead
        char name[] = "demo";
        char* argv[] = {name, nullptr};
        return demoMain(1, argv);
    });
}

size_t count(const ProgramRun& run, EventKind kind) {
    return run.ofKind(kind).size();
}

// Palette uploads: each is 256 writes of the DAC index, from 0.
size_t paletteUploads(const ProgramRun& run) {
    size_t uploads = 0;
    for (const TestEvent& event : run.events) {
        if (event.kind == EventKind::portWrite && event.a == portDacWriteIndex && event.b == 0) {
            ++uploads;
        }
    }
    return uploads;
}

std::vector<std::string> teardown(const ProgramRun& run) {
    std::vector<std::string> calls = run.playerCalls();
    std::vector<std::string> tail;
    for (const std::string& call : calls) {
        // From the sync callback's removal on, every call but the polls.
        if (call == "setSyncCallback 81 off" || (!tail.empty() && call.rfind("getPlayStatus", 0) != 0)) {
            tail.push_back(call);
        }
    }
    return tail;
}

const std::vector<std::string> orderlyTeardown = {"setSyncCallback 81 off", "stopModule 81", "freeModule module",
                                                  "removeTimerCallbacks", "close"};

TEST(Show, PrepareShowBuildsBothPartTwoTables) {
    prepareShow();
    EXPECT_EQ(sineTable[256], 16383);
    EXPECT_EQ(sineTable[768], -16383);
    EXPECT_EQ(realSineTable[512], -2.4810206655449663e-08);
    EXPECT_EQ(realSineTable[1024], 4.9620413310899314e-08);
}

TEST(Show, PartTwoFollowsPartOneAndTheTeardownFollowsPartTwo) {
    TestScript script;
    script.msPerScreenUpdate = 15;
    // Part one sees positions 1, 1, 5, 6: it draws three frames. Part two
    // then draws until it sees position 0.
    script.playStatuses = {at(1), at(1), at(5), at(6), at(7), at(8), at(0)};
    const ProgramRun run = runShowProgram(script);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.printed();
    EXPECT_EQ(count(run, EventKind::screenUpdate), 6u);
    EXPECT_EQ(paletteUploads(run), 2u);  // the sprite's colours, then the texture's
    EXPECT_EQ(teardown(run), orderlyTeardown);
    EXPECT_EQ(run.final.displayMode, DisplayMode::startup);
    // The platform is told of each part as it starts: part one before its
    // three frames, part two after them.
    std::vector<std::pair<int64_t, size_t>> starts;  // (part, frames before it)
    size_t frames = 0;
    for (const TestEvent& event : run.events) {
        frames += event.kind == EventKind::screenUpdate ? 1 : 0;
        if (event.kind == EventKind::partStarted) {
            starts.emplace_back(event.a, frames);
        }
    }
    const std::vector<std::pair<int64_t, size_t>> expected = {{static_cast<int64_t>(ShowPart::partOne), 0},
                                                              {static_cast<int64_t>(ShowPart::partTwo), 3}};
    EXPECT_EQ(starts, expected);
}

TEST(Show, MusicAlreadyAtPosition6SkipsPartOnesFrames) {
    TestScript script;
    script.playStatuses = {at(6), at(0)};
    const ProgramRun run = runShowProgram(script);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.printed();
    // Part one loads and returns at its first poll; part two draws its one frame.
    EXPECT_EQ(count(run, EventKind::screenUpdate), 1u);
    EXPECT_EQ(paletteUploads(run), 2u);
    EXPECT_EQ(teardown(run), orderlyTeardown);
}

// Esc ends part one at the top of its next frame. Part two waits for the key
// to be let go, at most the typematic delay (500 ms): an ordinary press
// leads into part two; a key held past that is held on purpose, and part two
// ends after its one frame.
TEST(Show, EscInPartOneLeadsToPartTwoOnceReleasedAndEscThereToTheTeardown) {
    const struct {
        const char* name;
        std::vector<ScriptedScanCode> scanCodes;
        size_t partTwoFrames;
        uint64_t minWaitMs, maxWaitMs;  // between the two parts
    } cases[] = {
        // Down at 2100 and 200 ms later up: part two from 2305 until the
        // next press, at 3000, is seen after a frame.
        {"pressed", {{2100, 0x01}, {2300, 0x81}, {3000, 0x01}}, (3000 - 2305 + 14) / 15, 200, 200},
        {"held past the typematic delay", {{2100, 0x01}, {2700, 0x81}, {3000, 0x01}}, 1, 490, 510},
        {"held for good", {{2100, 0x01}}, 1, 490, 510},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestScript script;
        script.msPerScreenUpdate = 15;
        script.playStatuses = {at(1)};  // the music never reaches position 6 or 0
        // The disclaimer ends at 2000 ms; part one's frames start then.
        script.scanCodes = test.scanCodes;
        const ProgramRun run = runShowProgram(script);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0) << run.printed();
        // Part one's frames until the one after Esc (at 2105), the wait,
        // then part two's.
        size_t frames[2] = {0, 0};
        uint64_t waitMs = 0;
        int part = -1;
        for (const TestEvent& event : run.events) {
            if (event.kind == EventKind::partStarted) {
                part = event.a == static_cast<int64_t>(ShowPart::partOne) ? 0 : 1;
            } else if (event.kind == EventKind::screenUpdate && part >= 0) {
                ++frames[part];
            } else if (event.kind == EventKind::delay && part == 0) {
                waitMs += static_cast<uint64_t>(event.a);
            }
        }
        EXPECT_EQ(frames[0], 100u / 15u + 1u);
        EXPECT_EQ(frames[1], test.partTwoFrames);
        EXPECT_GE(waitMs, test.minWaitMs);
        EXPECT_LE(waitMs, test.maxWaitMs);
        EXPECT_EQ(paletteUploads(run), 2u);
        EXPECT_EQ(teardown(run), orderlyTeardown);
    }
}

TEST(Show, EscPressedAndReleasedBeforePartOnesFirstFrameIsMissed) {
    TestScript script;
    script.msPerScreenUpdate = 15;
    script.playStatuses = {at(1), at(1), at(6), at(0)};
    script.scanCodes = {{1500, 0x01}, {1600, 0x81}};
    const ProgramRun run = runShowProgram(script);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.printed();
    EXPECT_EQ(count(run, EventKind::screenUpdate), 3u);  // two of part one, one of part two
}

// A picture that is not a regular file (a FIFO with no writer) is not
// loaded, never waited for: the part that wanted it ends the program with
// its own message.
TEST(Show, APictureThatIsNotARegularFileEndsThePartWithItsMessage) {
    const struct {
        const char* picture;
        const char* message;
    } cases[] = {
        {"klumm2.gif", "Kan inte l\x84sa klumm2.gif\n"},
        {"bg.gif", "Kan inte l\x84sa bg.gif\n"},
        {"plobak.gif", "Faan!!!\n"},
        {"plo1.gif", "Faan!\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.picture);
        const std::filesystem::path folder =
            std::filesystem::path(testing::TempDir()) / ("show_fifo_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const char* name : {"klumm2.gif", "bg.gif", "plobak.gif", "plo1.gif"}) {
            const std::filesystem::path path = folder / name;
            if (std::string(name) == test.picture) {
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            } else {
                std::filesystem::create_symlink(std::filesystem::path(DEMO_DATA_DIR) / name, path);
            }
        }
        TestScript script;
        script.playStatuses = {at(1), at(1), at(6), at(0)};
        const ProgramRun run = runShowProgram(script, folder.string());
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.exitCode, 1);
        const std::string printed = run.printed();
        ASSERT_GE(printed.size(), std::string(test.message).size());
        EXPECT_EQ(printed.substr(printed.size() - std::string(test.message).size()), test.message);
    }
}

}  // namespace
