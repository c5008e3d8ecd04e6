// Part two's frame loop on the scripted platform: what it loads, shows and
// calls, when it ends, and how it leaves when a picture cannot be had.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "control/frame_clock.h"
#include "display/sine_tables.h"
#include "effects/parttwo/part_two.h"
#include "effects/parttwo/part_two_frame.h"
#include "platform/hardware.h"
#include "platform/video.h"
#include "tests/support/program_run.h"
#include "tools/gif_write.h"
#include "tools/part_two_pictures.h"

namespace {

namespace fs = std::filesystem;

// Exit codes a child uses to report what it found.
constexpr int frameDiffers = 3;
// Both differ from 0 (all checks passed), 1 (a picture failure), 99 (the child could not enter the
// directory) and 255 (a music error), so the exit code names the check that failed.
constexpr int paletteDiffers = 4;

// Each test gets a new temporary directory holding copies of the two pictures from data/; the
// child runs the part from there, so a test can delete or replace a picture without touching
// data/.
class PartTwoRun : public ::testing::Test {
public:
    void SetUp() override {
        char pattern[] = "/tmp/part_two_run_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        for (const char* name : {"plo1.gif", "plobak.gif"}) {
            // copy_file with default options fails if the target already exists, so this relies on
            // SetUp making a new directory each time it runs.
            fs::copy_file(fs::path(DEMO_DATA_DIR) / name, directory / name);
        }
    }
    void TearDown() override { fs::remove_all(directory); }

    // Replaces a picture with one of another size (all pixels 0).
    void writePicture(const char* name, int width, int height) const {
        const std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
        const std::array<uint8_t, 768> colours = partTwoColours();
        // Only the size differs from a real picture, since the part's own palette is written with
        // it; writeGif reports success as an empty string.
        ASSERT_EQ(writeGif((directory / name).string(), width, height, pixels, colours), "");
    }

    // Part two as the show calls it: tables built at start-up, the display
    // in the 320x200 mode, the frame clock running when asked for.
    ProgramRun run(const TestScript& script, bool clockRunning = false,
                   const std::function<int()>& check = [] { return 0; }) const {
        const std::string where = directory.string();
        return runInChild(script, [&where, clockRunning, &check] {
            // The part finds the copied or replaced pictures only after this change of directory;
            // 99 keeps a failed change apart from the part's own exit codes.
            if (chdir(where.c_str()) != 0) {
                return 99;
            }
            buildRealSineTable();
            hardwareSetMode(DisplayMode::graphics);
            if (clockRunning) {
                (void)playerSetTimerCallbacks(70000, 1, frameTick, nullptr, nullptr);
            }
            runPartTwo();
            // check runs in the child after runPartTwo returns, so it sees display memory and the
            // DAC as the part left them, and its result becomes the exit code.
            return check();
        });
    }

    fs::path directory;
};

int count(const ProgramRun& run, EventKind kind) {
    return static_cast<int>(run.ofKind(kind).size());
}

int countCalls(const ProgramRun& run, const std::string& call) {
    const std::vector<std::string> calls = run.playerCalls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

PlayStatus at(uint32_t position) {
    PlayStatus status;
    status.position = position;
    return status;
}

TEST_F(PartTwoRun, PositionZeroOnEntryDrawsAndPresentsExactlyOneFrame) {
    // The frame on the screen is frame 0 of the motion over the two
    // pictures as made, and the DAC holds the texture's palette.
    const auto check = [] {
        auto texture = std::make_unique<EnvTexture>();
        const std::vector<uint8_t> envMap = partTwoEnvMap();
        std::copy(envMap.begin(), envMap.end(), texture->begin());
        std::vector<uint8_t> backdrop = partTwoBackdrop();
        // Padded with zeros to 65536 bytes, the size of the one block the part allocates, as
        // checked below.
        backdrop.resize(65536, 0);
        auto work = std::make_unique<PartTwoWork>();
        auto expected = std::make_unique<FrameBuffer>();
        composePartTwoFrame(partTwoMotion(0, 0, 0), *work, backdrop, *texture, *expected);
        if (!std::equal(expected->begin(), expected->end(), displayMemory.begin())) {
            return frameDiffers;
        }
        const std::array<uint8_t, 768> colours = partTwoColours();
        for (int i = 0; i < 256; ++i) {
            // The DAC holds 6-bit components, so each 8-bit palette byte is shifted right by two:
            // 255 becomes 63.
            const DacColour c{static_cast<uint8_t>(colours[3 * i] >> 2), static_cast<uint8_t>(colours[3 * i + 1] >> 2),
                              static_cast<uint8_t>(colours[3 * i + 2] >> 2)};
            if (!(hardwareDacEntry(i) == c)) {
                return paletteDiffers;
            }
        }
        return 0;
    };
    const ProgramRun result = run(TestScript{}, false, check);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(count(result, EventKind::screenUpdate), 1);
    EXPECT_EQ(countCalls(result, "getPlayStatus 0"), 1);
    EXPECT_EQ(result.printed(), "");
    // One block taken and given back; the palette uploaded once.
    const std::vector<TestEvent> allocations = result.ofKind(EventKind::allocation);
    ASSERT_EQ(allocations.size(), 1u);
    EXPECT_EQ(allocations[0].a, 65536);
    EXPECT_EQ(count(result, EventKind::release), 1);
    EXPECT_EQ(result.portWrites().size(), 1024u);
}

TEST_F(PartTwoRun, RunsUntilThePositionWrapsToZero) {
    TestScript script;
    // Queries return 7, 8, 8 and then 0, which ends the loop after four frames; 5 is never asked
    // for, as the final position of 0 shows.
    script.playStatuses = {at(7), at(8), at(8), at(0), at(5)};
    // Four updates at 15 ms each make the 60 ms behind the frame count checked below.
    script.msPerScreenUpdate = 15;
    const ProgramRun result = run(script, true);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(count(result, EventKind::screenUpdate), 4);
    EXPECT_EQ(result.final.playStatus.position, 0u);
    EXPECT_EQ(result.final.frameCount, 4u);  // 60 ms at 70 Hz
    EXPECT_EQ(count(result, EventKind::release), 1);
}

TEST_F(PartTwoRun, EscEndsThePartOnlyWhenHeldAtTheTest) {
    // Tests at 20, 40, 60, ... ms. The press at 25 is released at 35 and
    // missed; the one at 90 is seen at 100.
    TestScript script;
    // A lone status of 9 never reads as zero, so only Esc can end this run.
    script.playStatuses = {at(9)};
    script.msPerScreenUpdate = 20;
    // Scan code 0x01 is Esc pressed; 0x81, the same code with bit 7 set, is Esc released.
    script.scanCodes = {{25, 0x01}, {35, 0x81}, {90, 0x01}};
    const ProgramRun result = run(script);
    EXPECT_EQ(result.exitCode, 0);
    // The tests at 20, 40, 60 and 80 ms find no key held; the one at 100 ms ends the part after
    // five updates.
    EXPECT_EQ(count(result, EventKind::screenUpdate), 5);
    EXPECT_EQ(count(result, EventKind::release), 1);
}

TEST_F(PartTwoRun, EveryWayOutWhenAPictureCannotBeHad) {
    // Sizes sit just past each limit: 320 by 205 is 65600 pixels, over 65536; 256 by 2305 is
    // 590080, over 589824 (256 by 2304); 255 in either direction of the texture is too small.
    const struct Case {
        const char* name;
        std::function<void(PartTwoRun&, TestScript&)> arrange;
        std::string message;
        // Blocks given back: 0 when the allocation itself is refused, 1 in every other case, where
        // the block was taken before the picture failed.
        int releases;
    } cases[] = {
        {"no heap for the backdrop", [](PartTwoRun&, TestScript& s) { s.failAllocation = 1; }, "Faan!!!", 0},
        {"no backdrop file", [](PartTwoRun& t, TestScript&) { fs::remove(t.directory / "plobak.gif"); },
         "Faan!!!", 1},
        {"no texture file", [](PartTwoRun& t, TestScript&) { fs::remove(t.directory / "plo1.gif"); }, "Faan!", 1},
        {"backdrop over 65536 pixels", [](PartTwoRun& t, TestScript&) { t.writePicture("plobak.gif", 320, 205); },
         "plobak.gif: the backdrop picture has more than 65536 pixels", 1},
        {"texture 255 wide", [](PartTwoRun& t, TestScript&) { t.writePicture("plo1.gif", 255, 256); },
         "plo1.gif: the texture picture must be 256 pixels wide with at least 256 rows", 1},
        {"texture of 255 rows", [](PartTwoRun& t, TestScript&) { t.writePicture("plo1.gif", 256, 255); },
         "plo1.gif: the texture picture must be 256 pixels wide with at least 256 rows", 1},
        {"texture over its storage", [](PartTwoRun& t, TestScript&) { t.writePicture("plo1.gif", 256, 2305); },
         "plo1.gif: the texture picture has more than 589824 pixels", 1},
    };
    for (const Case& c : cases) {
        // Each case needs its own directory because arrange deletes or rewrites a picture;
        // TearDown comes before the asserts so a failing ASSERT does not leave that directory
        // behind.
        SetUp();
        TestScript script;
        c.arrange(*this, script);
        const ProgramRun result = run(script);
        TearDown();
        ASSERT_TRUE(result.exited) << c.name;
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_EQ(result.printed(), c.message + "\n") << c.name;
        EXPECT_EQ(count(result, EventKind::screenUpdate), 0) << c.name;
        EXPECT_EQ(count(result, EventKind::release), c.releases) << c.name;
        // Picture failures restore the start-up mode, unlike the music error below, which leaves
        // text mode.
        EXPECT_EQ(result.final.displayMode, DisplayMode::startup) << c.name;
        EXPECT_TRUE(result.final.player.shutDown) << c.name;
        // Mode back first, then the message, then the sound stopped.
        std::vector<std::string> steps;
        for (const TestEvent& e : result.events) {
            if (e.kind == EventKind::videoMode) {
                steps.push_back("mode " + std::to_string(e.a));
            } else if (e.kind == EventKind::line) {
                steps.push_back("line");
            } else if (e.kind == EventKind::player) {
                steps.push_back(e.text);
            } else if (e.kind == EventKind::exit) {
                steps.push_back("exit " + std::to_string(e.a));
            }
        }
        EXPECT_EQ(steps, (std::vector<std::string>{"mode -1", "line", "close", "exit 1"})) << c.name;
    }
}

TEST_F(PartTwoRun, ATallerTextureIsFine) {
    // 256 wide with 300 rows meets both texture checks, and its 76800 pixels are under 589824.
    writePicture("plo1.gif", 256, 300);
    const ProgramRun result = run(TestScript{});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(count(result, EventKind::screenUpdate), 1);
}

TEST_F(PartTwoRun, AFailingStatusQueryIsAMusicError) {
    TestScript script;
    script.fail(PlayerOp::getPlayStatus, 17);
    const ProgramRun result = run(script);
    // Exit 255 with the failing code in the message, apart from the picture failures' exit 1.
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.printed(), "MIDAS error: test error 17\n");
    EXPECT_EQ(result.final.displayMode, DisplayMode::text);
}

}  // namespace
