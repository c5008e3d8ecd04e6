// The run sequence on the scripted platform: every path through start-up,
// the disclaimer and the teardown, with its exact output, exit code and the
// state it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/run_sequence.h"
#include "platform/cp437.h"
#include "tests/support/program_run.h"

namespace {

// A std::string copy of the program's disclaimer, so tests can count characters in it, take
// substrings and build expected traces.
const std::string disclaimer = disclaimerText;

// Printed in full as one print event when the refresh rate cannot be measured, which these tests
// bring about by scripting a rate of 0.
const std::string refreshWarning =
    "Warning! Unable to synchronize to display refresh!\n"
    "This can lead to problems in music output and flickering.\n"
    "This usually happens only when running under Windows 95 - please consider\n"
    "running DOS programs in DOS instead.\n"
    "Press Esc to quit or any other key to continue\n";

// The run as a list of readable steps, leaving out the port traffic of the
// frame clock.
std::vector<std::string> trace(const ProgramRun& run) {
    // Each kept event becomes one string: player events give their own text such as "init", the
    // others a prefix and their text or a field. Kinds not named here fall to the default and are
    // dropped.
    std::vector<std::string> steps;
    for (const TestEvent& event : run.events) {
        switch (event.kind) {
        case EventKind::unbuffered: steps.push_back("unbuffered"); break;
        case EventKind::print: steps.push_back("print " + event.text); break;
        case EventKind::line: steps.push_back("line " + event.text); break;
        case EventKind::player: steps.push_back(event.text); break;
        case EventKind::videoMode: steps.push_back("videoMode " + std::to_string(event.a)); break;
        case EventKind::biosMode: steps.push_back("biosMode " + std::to_string(event.a)); break;
        case EventKind::keyWaiting: steps.push_back("keyWaiting " + std::to_string(event.a)); break;
        case EventKind::keyRead: steps.push_back("keyRead " + std::to_string(event.a)); break;
        case EventKind::delay: steps.push_back("delay " + std::to_string(event.a)); break;
        case EventKind::exit: steps.push_back("exit " + std::to_string(event.a)); break;
        case EventKind::scriptError: steps.push_back("scriptError " + event.text); break;
        default: break;
        }
    }
    return steps;
}

// The trace of a normal run with a detected sound card, up to the teardown.
const std::vector<std::string> startUpTrace = {
    "unbuffered",
    "startup",
    "detectSoundCard",
    "measureRefreshRate",
    "line Initializing MIDAS Digital Audio System",
    "init",
    "line Loading music",
    "loadModule intern2.xm",
    "setTimerCallbacks 70086 1 pre - -",
    "playModule module 1",
    "setSyncCallback 81 on",
    "videoMode 19",
    "biosMode 19",
    "line " + disclaimer,
    "delay 2000",
    "keyWaiting 0",
};

// The teardown undoes start-up in reverse order: sync callback off, module stopped and freed,
// timer callbacks removed, player closed, then video mode -1 before exit 0.
const std::vector<std::string> teardownTrace = {
    "setSyncCallback 81 off",
    "stopModule 81",
    "freeModule module",
    "removeTimerCallbacks",
    "close",
    "videoMode -1",
    "exit 0",
};

// The full trace of a run with no key pressed and no failure.
std::vector<std::string> normalTrace() {
    std::vector<std::string> steps = startUpTrace;
    steps.insert(steps.end(), teardownTrace.begin(), teardownTrace.end());
    return steps;
}

// Takes its first vector by value, so it can append and return without touching the caller's
// vector; used to build expected traces from inline lists.
std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(RunSequence, DisclaimerIsTheExactCodePage437Text) {
    // The text as a reader sees it, typed independently of the program's
    // escapes, in code page 437 through the console's own table.
    const std::u32string asRead =
        U" OBS! Detta demo är ingen politisk \n propaganda och har inget politiskt \n budskap. Detta är ett verk "
        U"av \n konstnärlig art, och eventuella \n liknelser och sammanträffanden \n är helt slumpmässiga. Vi "
        U"ansvarar inte  för eventuella följder av att uppleva \n detta demo.\n Tryck ESC för att avsluta.\n";
    // Each character is mapped through cp437FromUnicode and must give a non-negative byte value
    // before it is appended.
    std::string expected;
    for (const char32_t character : asRead) {
        const int byte = cp437FromUnicode(character);
        ASSERT_GE(byte, 0);
        expected.push_back(static_cast<char>(byte));
    }
    ASSERT_EQ(disclaimer, expected);
    EXPECT_EQ(expected.size(), 293u);
    EXPECT_EQ(std::count(disclaimer.begin(), disclaimer.end(), '\n'), 8);
    EXPECT_EQ(std::count(disclaimer.begin(), disclaimer.end(), '\x84'), 6);  // a-umlaut
    EXPECT_EQ(std::count(disclaimer.begin(), disclaimer.end(), '\x94'), 3);  // o-umlaut
    size_t lineStart = 0;
    int lineNumber = 0;
    while (lineStart < disclaimer.size()) {
        const size_t end = disclaimer.find('\n', lineStart);
        const std::string line = disclaimer.substr(lineStart, end - lineStart);
        ++lineNumber;
        EXPECT_EQ(line.front(), ' ') << "line " << lineNumber;
        EXPECT_EQ(line.back() == ' ', lineNumber <= 6) << "line " << lineNumber;
        if (lineNumber == 6) {
            EXPECT_EQ(line.size(), 79u);
            EXPECT_NE(line.find("inte  f\x94r"), std::string::npos);
        }
        lineStart = end + 1;
    }
    EXPECT_EQ(lineNumber, 8);
}

TEST(RunSequence, NormalRunStartsShowsTheDisclaimerAndTearsDownInOrder) {
    const ProgramRun run = runProgram(TestScript{});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(trace(run), normalTrace());
    EXPECT_EQ(run.printed(),
              "Initializing MIDAS Digital Audio System\nLoading music\n" + disclaimer + "\n");
    // Teardown leaves the display in the start-up mode and the player shut down and no longer
    // playing.
    EXPECT_EQ(run.final.displayMode, DisplayMode::startup);
    EXPECT_TRUE(run.final.player.shutDown);
    EXPECT_FALSE(run.final.player.playing);
    // The frame clock ran from its installation: 2000 ms at 70.086 Hz.
    EXPECT_EQ(run.final.frameRate, 70086u);
    // 2 seconds at 70.086 frames per second is 140.17 frames, counted as 140 whole frames.
    EXPECT_EQ(run.final.frameCount, 140u);
}

// detectResult is what the scripted detection returns, with 1 taken as a card found and 0 as none;
// a nonzero setupError makes setupScreens fail with that code.
struct SoundConfigCase {
    const char* name;
    std::vector<std::string> arguments;
    int detectResult;
    bool setupCancelled;
    int setupError;
    std::vector<std::string> expectedStart;  // the trace up to the measurement
    int exitCode;
};

TEST(RunSequence, SoundConfigurationPaths) {
    // One or two arguments skip detection and open the setup screens directly; cancelling setup
    // prints "User exit!" and exits with 1, and a setup error takes the error exit to text mode
    // with code 255.
    const std::vector<SoundConfigCase> cases = {
        {"detected", {}, 1, false, 0, {"unbuffered", "startup", "detectSoundCard", "measureRefreshRate"}, 0},
        {"argument opens setup even when a card is there", {"x"}, 1, false, 0,
         {"unbuffered", "startup", "setupScreens", "measureRefreshRate"}, 0},
        {"any argument count above one", {"-s", "y"}, 1, false, 0,
         {"unbuffered", "startup", "setupScreens", "measureRefreshRate"}, 0},
        {"failed detection opens setup", {}, 0, false, 0,
         {"unbuffered", "startup", "detectSoundCard", "setupScreens", "measureRefreshRate"}, 0},
        {"setup cancelled", {}, 0, true, 0,
         {"unbuffered", "startup", "detectSoundCard", "setupScreens", "lastError", "print User exit!\n",
          "exit 1"},
         1},
        {"setup failed", {"x"}, 1, false, 7,
         {"unbuffered", "startup", "setupScreens", "lastError", "biosMode 3", "lastError", "errorMessage 7",
          "print MIDAS error: test error 7\n", "close", "exit 255"},
         255},
    };
    for (const SoundConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestScript script;
        script.detectResult = c.detectResult;
        script.setupCancelled = c.setupCancelled;
        if (c.setupError != 0) {
            script.fail(PlayerOp::setupScreens, c.setupError);
        }
        const ProgramRun run = runProgram(script, c.arguments);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, c.exitCode);
        const std::vector<std::string> steps = trace(run);
        // Only the prefix is compared, since successful runs go on through the full start-up and
        // teardown; those only have to end in exit 0 with the player shut down.
        ASSERT_GE(steps.size(), c.expectedStart.size());
        EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + c.expectedStart.size()),
                  c.expectedStart);
        if (c.exitCode == 0) {
            EXPECT_EQ(steps.back(), "exit 0");
            EXPECT_TRUE(run.final.player.shutDown);
        }
    }
}

// The cancelled setup exits before initialisation: no video mode call is made, and the player,
// started up but never initialised, is not shut down.
TEST(RunSequence, CancelledSetupLeavesThePlayerStartedUpAndTheTextModeUnchanged) {
    TestScript script;
    script.setupCancelled = true;
    const ProgramRun run = runProgram(script, {"setup"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.printed(), "User exit!\n");
    EXPECT_TRUE(run.final.player.startedUp);
    EXPECT_FALSE(run.final.player.initialised);
    EXPECT_FALSE(run.final.player.shutDown);
    EXPECT_TRUE(run.ofKind(EventKind::videoMode).empty());
    EXPECT_TRUE(run.ofKind(EventKind::biosMode).empty());
    EXPECT_EQ(run.final.displayMode, DisplayMode::startup);
}

TEST(RunSequence, UnmeasurableRefreshRate) {
    struct Case {
        const char* name;
        std::vector<ScriptedKey> keys;
        std::vector<std::string> expected;
        bool quits = false;
    };
    const std::vector<std::string> warned = {"unbuffered", "startup", "detectSoundCard",
                                             "measureRefreshRate", "print " + refreshWarning};
    // After the warning, start-up goes on with the fallback rate.
    auto goingOn = [&](std::vector<std::string> keyReads, std::vector<std::string> disclaimerKeys) {
        std::vector<std::string> steps = warned;
        steps.insert(steps.end(), keyReads.begin(), keyReads.end());
        std::vector<std::string> rest = startUpTrace;
        rest.erase(rest.begin(), rest.begin() + 4);
        rest[4] = "setTimerCallbacks 70000 1 pre - -";
        rest.pop_back();  // the key test after the disclaimer
        steps.insert(steps.end(), rest.begin(), rest.end());
        steps.insert(steps.end(), disclaimerKeys.begin(), disclaimerKeys.end());
        return concat(steps, teardownTrace);
    };
    const std::vector<Case> cases = {
        {"Esc quits", {{0, 27}}, concat(warned, {"keyRead 27", "exit 0"}), true},
        {"another key goes on", {{0, 'n'}}, goingOn({"keyRead 110"}, {"keyWaiting 0"})},
        {"a key that comes later is waited for", {{5000, ' '}}, goingOn({"keyRead 32"}, {"keyWaiting 0"})},
        // An extended key gives 0 first; its second byte stays in the buffer
        // and is what the disclaimer's key test finds and swallows.
        {"an extended key goes on", {{0, 0}, {0, 0x48}},
         goingOn({"keyRead 0"}, {"keyWaiting 1", "keyRead 72"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScript script;
        // A scripted refresh rate of 0 makes the measurement fail and the warning appear; Esc (27)
        // read after it exits with 0 before the player is initialised.
        script.refreshRate = 0;
        script.keys = c.keys;
        const ProgramRun run = runProgram(script);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(trace(run), c.expected);
        if (c.quits) {
            EXPECT_EQ(run.printed(), refreshWarning);
            EXPECT_TRUE(run.final.player.startedUp);
            EXPECT_FALSE(run.final.player.initialised);
            EXPECT_EQ(run.final.displayMode, DisplayMode::startup);
        } else {
            // The frame clock runs at the fallback rate of 70000, the same figure the timer
            // callbacks were set with.
            EXPECT_EQ(run.final.frameRate, 70000u);
            EXPECT_EQ(run.final.frameCount, 140u);  // 70 per second through the disclaimer
        }
    }
}

TEST(RunSequence, KeyAfterTheDisclaimer) {
    struct Case {
        const char* name;
        std::vector<ScriptedKey> keys;
        std::vector<std::string> afterDelay;
    };
    // The normal start-up without its final keyWaiting 0, which each case replaces with what its
    // keys make the key test do.
    std::vector<std::string> beforeKeyTest = startUpTrace;
    beforeKeyTest.pop_back();
    // Key times count on the same scale as the 2000 delay: Esc at 1500 is waiting when the test
    // runs after the delay, is read, and ends the run with only the video mode restored; a key at
    // 2001 comes after the test and is never looked at.
    const std::vector<Case> cases = {
        {"no key", {}, concat({"keyWaiting 0"}, teardownTrace)},
        {"Esc ends at once without teardown", {{1500, 27}},
         {"keyWaiting 1", "keyRead 27", "videoMode -1", "exit 0"}},
        {"another key is swallowed", {{100, 'x'}}, concat({"keyWaiting 1", "keyRead 120"}, teardownTrace)},
        {"only the first key is examined", {{100, 'x'}, {200, 27}},
         concat({"keyWaiting 1", "keyRead 120"}, teardownTrace)},
        {"Esc after the key test is not looked at", {{2001, 27}}, concat({"keyWaiting 0"}, teardownTrace)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScript script;
        script.keys = c.keys;
        const ProgramRun run = runProgram(script);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(trace(run), concat(beforeKeyTest, c.afterDelay));
        EXPECT_EQ(run.final.displayMode, DisplayMode::startup);
    }
}

TEST(RunSequence, EscAfterTheDisclaimerLeavesThePlayerRunning) {
    TestScript script;
    script.keys = {{0, 27}};
    const ProgramRun run = runProgram(script);
    EXPECT_EQ(run.exitCode, 0);
    // Esc at the key test ends the run without teardown, so the player is left initialised,
    // playing and with both callbacks installed; only the video mode is put back.
    EXPECT_TRUE(run.final.player.initialised);
    EXPECT_TRUE(run.final.player.playing);
    EXPECT_TRUE(run.final.player.timerInstalled);
    EXPECT_TRUE(run.final.player.syncInstalled);
    EXPECT_FALSE(run.final.player.shutDown);
    EXPECT_EQ(run.final.displayMode, DisplayMode::startup);
}

// Each player operation failing in turn: the run is the normal one up to the
// failing call, then the error exit, and nothing after it.
TEST(RunSequence, EveryFailingPlayerOperationEndsThroughTheErrorExit) {
    // fromCall selects which call of the operation fails: 2 makes setSyncCallback succeed when
    // turning sync on and fail when turning it off in teardown.
    struct Case {
        PlayerOp op;
        int fromCall;
        std::string failingStep;
    };
    const std::vector<Case> cases = {
        {PlayerOp::init, 1, "init"},
        {PlayerOp::loadModule, 1, "loadModule intern2.xm"},
        {PlayerOp::setTimerCallbacks, 1, "setTimerCallbacks 70086 1 pre - -"},
        {PlayerOp::playModule, 1, "playModule module 1"},
        {PlayerOp::setSyncCallback, 1, "setSyncCallback 81 on"},
        {PlayerOp::setSyncCallback, 2, "setSyncCallback 81 off"},
        {PlayerOp::stopModule, 1, "stopModule 81"},
        {PlayerOp::freeModule, 1, "freeModule module"},
        {PlayerOp::removeTimerCallbacks, 1, "removeTimerCallbacks"},
        {PlayerOp::close, 1, "close"},
    };
    const std::vector<std::string> normal = normalTrace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingStep);
        TestScript script;
        script.fail(c.op, 42, c.fromCall);
        const ProgramRun run = runProgram(script);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 255);
        // The expected trace is the normal one up to and including the first step matching the
        // failing call, then the error exit: text mode through BIOS mode 3, the error looked up
        // and printed, the player closed, and exit 255.
        const auto failing = std::find(normal.begin(), normal.end(), c.failingStep);
        ASSERT_NE(failing, normal.end());
        std::vector<std::string> expected(normal.begin(), failing + 1);
        expected = concat(expected, {"biosMode 3", "lastError", "errorMessage 42",
                                     "print MIDAS error: test error 42\n", "close", "exit 255"});
        EXPECT_EQ(trace(run), expected);
        // biosMode 3 leaves the display in text mode, and the close in the error exit leaves the
        // player shut down.
        EXPECT_EQ(run.final.displayMode, DisplayMode::text);
        EXPECT_TRUE(run.final.player.shutDown);
    }
}

TEST(RunSequence, AFailingStartUpOfThePlayerIsIgnored) {
    TestScript script;
    script.fail(PlayerOp::startup, 3);
    const ProgramRun run = runProgram(script);
    // A failing player start-up changes nothing: the run and its exit code are those of a normal
    // run.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(trace(run), normalTrace());
}

}  // namespace
