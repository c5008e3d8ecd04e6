// The frame clock and the border flash, and the play-status poll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/frame_clock.h"
#include "control/run_sequence.h"
#include "platform/ports.h"
#include "platform/test/test_platform.h"
#include "platform/video.h"
#include "tests/support/program_run.h"

namespace {

// The border colours written through the attribute controller, in order.
std::vector<int> borderWrites(const std::vector<TestEvent>& events) {
    // Collects the data byte that follows each index write of 0x31 to the attribute-controller
    // port; the flag is cleared after that data byte, so a data write is never itself taken as an
    // index. For the writes 0x31, 15, 0x31, 0 the result is {15, 0}.
    std::vector<int> colours;
    bool selected = false;
    for (const TestEvent& event : events) {
        if (event.kind != EventKind::portWrite || event.a != portAttributeController) {
            continue;
        }
        if (selected) {
            colours.push_back(static_cast<int>(event.b));
        }
        selected = !selected && event.b == 0x31;
    }
    return colours;
}

// The clock's program-wide state as a program starts with it. Program runs
// fork from this process, so what one test leaves would reach the next.
void freshClock() {
    testScript = TestScript{};
    testPlatformReset();
    frameCount.store(0);
    borderFlash.store(0);
    playHandle = 0;
    playStatus = PlayStatus{};
}

class FrameClock : public ::testing::Test {
protected:
    void SetUp() override { freshClock(); }
};

// Steps: "T" is a frame tick, "S<hex>" a sync event with that value.
struct FlashCase {
    const char* name;
    std::vector<std::string> steps;
    std::vector<int> writes;       // border colours written, in order
    std::vector<int> flashAfter;   // borderFlash after each step
};

TEST_F(FrameClock, BorderFlashFollowsTheSyncEvents) {
    // The expected values trace these rules: a positive borderFlash is a colour the next tick
    // writes before storing 0, 0 makes the next tick write colour 0 and store -15, and -15 means
    // the tick writes nothing. Only a sync of 0x42 stores 15. So T, S42, T, T writes 0, 15, 0 and
    // leaves 15, 0, -15 after the last three steps. S142 shows the value is not cut to its low
    // byte.
    const std::vector<FlashCase> cases = {
        {"first tick writes 0", {"T", "T", "T"}, {0}, {-15, -15, -15}},
        {"one flash of one frame", {"T", "S42", "T", "T", "T"}, {0, 15, 0}, {-15, 15, 0, -15, -15}},
        {"two syncs between ticks give one flash", {"T", "S42", "S42", "T", "T", "T"}, {0, 15, 0},
         {-15, 15, 15, 0, -15, -15}},
        {"a sync while the reset is pending makes it two frames", {"T", "S42", "T", "S42", "T", "T", "T"},
         {0, 15, 15, 0}, {-15, 15, 0, 15, 0, -15, -15}},
        {"other values change nothing", {"T", "S41", "S0", "S43", "SFF", "S142", "T"}, {0},
         {-15, -15, -15, -15, -15, -15, -15}},
        {"a sync before the first tick", {"S42", "T", "T", "T"}, {15, 0}, {15, 0, -15, -15}},
    };
    for (const FlashCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset clock, since borderFlash and frameCount would otherwise
        // carry over between cases in the same test.
        freshClock();
        std::vector<int> flashAfter;
        for (const std::string& step : c.steps) {
            if (step == "T") {
                frameTick();
            } else {
                // The hex digits after S become the sync value; position 3 and row 7 are the same
                // in every case.
                musicSync(static_cast<uint32_t>(std::stoul(step.substr(1), nullptr, 16)), 3, 7);
            }
            flashAfter.push_back(borderFlash.load());
        }
        EXPECT_EQ(borderWrites(testEvents), c.writes);
        EXPECT_EQ(flashAfter, c.flashAfter);
        // Only ticks advance frameCount and syncs leave it alone, so the second case ends at 4.
        const auto ticks = std::count(c.steps.begin(), c.steps.end(), "T");
        EXPECT_EQ(frameCount.load(), static_cast<uint32_t>(ticks));
    }
}

TEST_F(FrameClock, FrameCountWrapsModulo2To32) {
    freshClock();
    frameCount.store(0xFFFFFFFFu);
    frameTick();
    EXPECT_EQ(frameCount.load(), 0u);
}

TEST_F(FrameClock, SyncDuringTheDisclaimerFlashesTheBorderInTheDefaultColours) {
    TestScript script;
    // Only the 0x42 event is expected to flash; the 0x07 event must add no write, which gives {0,
    // 15, 0} with the first tick's 0.
    script.syncs = {{500, 0x42, 2, 16}, {1200, 0x07, 4, 0}};
    const ProgramRun run = runProgram(script);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(borderWrites(run.events), (std::vector<int>{0, 15, 0}));
    // Border index 15 is white in the table that mode 13h loads.
    EXPECT_EQ(vgaDefaultPalette[15], (DacColour{63, 63, 63}));
    // The flash is written between the 35th and 37th tick: 500 ms at 70 Hz.
    size_t ticksBeforeFlash = 0;
    // Counts reads of the input status port until the first write of 15 to the attribute
    // controller, so the result is the number of such reads made up to and including the flash
    // tick.
    int selects = 0;
    for (const TestEvent& event : run.events) {
        if (event.kind == EventKind::portRead && event.a == portInputStatus1) {
            ++selects;
        }
        if (event.kind == EventKind::portWrite && event.a == portAttributeController && event.b == 15) {
            ticksBeforeFlash = static_cast<size_t>(selects);
            break;
        }
    }
    EXPECT_EQ(ticksBeforeFlash, 2u);  // the first tick, then the flash tick
}

TEST_F(FrameClock, SyncEventsBeforeTheCallbackIsInstalledAreNotDelivered) {
    TestScript script;
    script.fail(PlayerOp::setSyncCallback, 5);  // ends the run before the callback exists
    script.syncs = {{0, 0x42, 0, 0}};
    const ProgramRun run = runProgram(script);
    // With the callback never installed, the run exits with 255 and no border colour is written at
    // all, not even the first tick's 0.
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_TRUE(borderWrites(run.events).empty());
}

TEST_F(FrameClock, PollCopiesFourFieldsOfThePlayersStatus) {
    freshClock();
    playHandle = 0x51;
    playStatus = PlayStatus{};
    playStatus.loopCount = 1234;
    // Each entry feeds one poll, in order; the fifth value of each entry differs from loopCount,
    // which must still be 1234 after both polls.
    testScript.playStatuses = {{6, 3, 17, 0x42, 9}, {0, 1, 2, -1, 10}};
    pollPlayStatus();
    EXPECT_EQ(playStatus.position, 6u);
    EXPECT_EQ(playStatus.pattern, 3u);
    EXPECT_EQ(playStatus.row, 17u);
    EXPECT_EQ(playStatus.syncInfo, 0x42);
    EXPECT_EQ(playStatus.loopCount, 1234u);
    pollPlayStatus();
    EXPECT_EQ(playStatus.position, 0u);
    EXPECT_EQ(playStatus.syncInfo, -1);
    EXPECT_EQ(playStatus.loopCount, 1234u);
    ASSERT_EQ(testEvents.size(), 2u);
    // The handle 0x51 is logged in decimal as 81, and exactly one event is recorded per poll.
    EXPECT_EQ(testEvents[0].text, "getPlayStatus 81");
}

TEST_F(FrameClock, AFailingPollEndsInTextModeWithExitCode255) {
    TestScript script;
    script.fail(PlayerOp::getPlayStatus, 9, 3);
    // The expected calls show the third getPlayStatus failing with error 9: the error path asks
    // for the last error and its message, closes the player and exits with 255 before the
    // remaining seven polls run.
    const ProgramRun run = runInChild(script, [] {
        setVideoMode(videoModeGraphics);
        biosSetVideoMode(biosModeGraphics);
        for (int frame = 0; frame < 10; ++frame) {
            pollPlayStatus();
        }
        return 0;
    });
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.printed(), "MIDAS error: test error 9\n");
    EXPECT_EQ(run.playerCalls(),
              (std::vector<std::string>{"getPlayStatus 0", "getPlayStatus 0", "getPlayStatus 0", "lastError",
                                        "errorMessage 9", "close"}));
    EXPECT_EQ(run.final.displayMode, DisplayMode::text);
    EXPECT_TRUE(run.final.player.shutDown);
}

}  // namespace
