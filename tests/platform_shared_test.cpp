// The half of platform/ that every platform shares: console text printed
// whole and drawn in mode 13h, the video-mode calls on the emulated VGA, the
// exit list, and the native frame (the picture inside its border band).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/hardware.h"
#include "platform/native_frame.h"
#include "platform/program.h"
#include "platform/teletype.h"
#include "platform/test/test_platform.h"
#include "platform/video.h"
#include "tests/support/program_run.h"

namespace {

class SharedPlatform : public ::testing::Test {
protected:
    void SetUp() override { testPlatformReset(); }
};

TEST_F(SharedPlatform, ConsoleTextIsPrintedWholeHoweverLong) {
    // Longer than any buffer the formatting starts with.
    const std::string text(5000, 'x');
    // Each call records exactly one event holding the whole formatted text: print keeps the
    // brackets around it, and the line's event text carries no newline.
    consolePrint("[%s]", text.c_str());
    consoleLine(text.c_str());
    ASSERT_EQ(testEvents.size(), 2u);
    EXPECT_EQ(testEvents[0].kind, EventKind::print);
    EXPECT_EQ(testEvents[0].text, "[" + text + "]");
    EXPECT_EQ(testEvents[1].kind, EventKind::line);
    EXPECT_EQ(testEvents[1].text, text);
}

TEST_F(SharedPlatform, ConsoleTextIsDrawnOnTheScreenOnlyInMode13h) {
    // Text mode: the screen stays as it is.
    biosSetVideoMode(biosModeText80x25);
    consoleLine("hidden");
    // Text mode records the line but leaves display memory equal to a value-initialised Screen.
    EXPECT_EQ(displayMemory, Screen{});

    // Mode 13h: drawn as the BIOS teletype draws it, the line's newline included.
    setVideoMode(videoModeGraphics);
    // The text is split over one print and two lines, so the comparison also checks that each call
    // continues from the cursor the previous one left.
    consolePrint("%s\xe4", "Tryck ESC f");
    consoleLine("r att avsluta.");
    consoleLine("next");
    const Screen drawn = displayMemory;
    const TeletypeCursor cursor = teletypeCursor();
    // The reference image: the same bytes drawn straight by the teletype from the home position in
    // mode 13h must give byte-identical display memory.
    hardwareSetMode(DisplayMode::graphics);
    teletypeHome();
    teletypeWrite("Tryck ESC f\xe4r att avsluta.\nnext\n");
    EXPECT_EQ(drawn, displayMemory);
    // Two newlines from the top left leave the cursor at row 2, column 0.
    EXPECT_EQ(cursor.row, 2);
    EXPECT_EQ(cursor.column, 0);
}

TEST_F(SharedPlatform, VideoModeCallsSetTheEmulatedVgaAndTellThePlatform) {
    struct Case {
        const char* name;
        bool bios;
        int mode;
        DisplayMode expected;
        EventKind recorded;
    };
    const Case cases[] = {
        {"library 19", false, videoModeGraphics, DisplayMode::graphics, EventKind::videoMode},
        {"library -1", false, videoModeStartup, DisplayMode::startup, EventKind::videoMode},
        {"library 4: not used, no change", false, 4, DisplayMode::text, EventKind::videoMode},
        {"BIOS 13h", true, biosModeGraphics, DisplayMode::graphics, EventKind::biosMode},
        {"BIOS 03h", true, biosModeText80x25, DisplayMode::text, EventKind::biosMode},
        {"BIOS 12h: not used, no change", true, 0x12, DisplayMode::text, EventKind::biosMode},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from dirty state (text mode, memory filled with 9, the cursor moved one
        // byte), so a switch to graphics is seen to clear the screen and home the cursor.
        testPlatformReset();
        hardwareSetMode(DisplayMode::text);
        displayMemory.fill(9);
        teletypePutByte('a');
        if (test.bios) {
            biosSetVideoMode(static_cast<uint8_t>(test.mode));
        } else {
            setVideoMode(test.mode);
        }
        EXPECT_EQ(hardwareMode(), test.expected);
        // Only the mode call adds an event, and its a field holds the number passed, so even the
        // unused modes 4 and 0x12 are recorded while the display stays in text mode.
        ASSERT_EQ(testEvents.size(), 1u);
        EXPECT_EQ(testEvents[0].kind, test.recorded);
        EXPECT_EQ(testEvents[0].a, test.mode);
        if (test.expected == DisplayMode::graphics) {
            // A cleared screen in the default colours, the cursor at the top left.
            EXPECT_EQ(displayMemory, Screen{});
            EXPECT_EQ(hardwareDacEntry(1), vgaDefaultPalette[1]);
            EXPECT_EQ(teletypeCursor().column, 0);
        }
    }
}

TEST(ProgramEnd, TheExitListRunsNewestFirstAndAFailureEndsWithOne) {
    struct Case {
        const char* name;
        bool secondFails;
        int exitCode;
        int expected;
    };
    const Case cases[] = {
        {"all steps succeed", false, 0, 0},
        {"a failing step turns 0 into 1", true, 0, 1},
        {"a failing step keeps another code", true, 255, 255},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The body ends through endProgram, so it runs under runInChild and its exit code and
        // printed text are read from the returned ProgramRun.
        const ProgramRun run = runInChild(TestScript{}, [&test]() -> int {
            atProgramEnd([] {
                consolePrint("first set up, last undone;");
                return true;
            });
            if (test.secondFails) {
                atProgramEnd([] {
                    consolePrint("second (fails);");
                    return false;
                });
            } else {
                atProgramEnd([] {
                    consolePrint("second;");
                    return true;
                });
            }
            atProgramEnd([] {
                consolePrint("third;");
                return true;
            });
            // Handlers run newest first; the failing second one turns exit code 0 into 1 but
            // leaves 255 as it is, and the oldest handler still runs after it.
            endProgram(test.exitCode);
        });
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, test.expected);
        const std::string second = test.secondFails ? "second (fails);" : "second;";
        EXPECT_EQ(run.printed(), "third;" + second + "first set up, last undone;");
    }
}

TEST(NativeFrame, ThePictureSitsInsideItsBandOnlyWhenMode13hShowsIt) {
    Screen screen{};
    for (size_t i = 0; i < screen.size(); ++i) {
        screen[i] = static_cast<uint8_t>(1 + i % 200);  // never the border colour
    }
    VgaView view;
    view.border = 0xF0;
    struct Case {
        const char* name;
        DisplayMode mode;
        bool displayEnabled;
        bool pictureShown;
    };
    const Case cases[] = {
        {"mode 13h", DisplayMode::graphics, true, true},
        {"display disabled", DisplayMode::graphics, false, false},
        {"text mode", DisplayMode::text, true, false},
        {"start-up mode", DisplayMode::startup, true, false},
    };
    // One buffer serves all cases, and every one of its nativeWidth by nativeHeight bytes is
    // checked each time, so a byte left from an earlier case would be caught.
    std::vector<uint8_t> frame(nativeFrameBytes);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        view.displayEnabled = test.displayEnabled;
        composeNativeFrame(view, test.mode, screen, NativeFrame(frame.data(), frame.size()));
        for (int y = 0; y < nativeHeight; ++y) {
            for (int x = 0; x < nativeWidth; ++x) {
                // The 320x200 picture sits 4 pixels in from each edge of the band: frame pixel
                // (4,4) shows screen[0] and (323,203) shows screen[199*320+319]; every other byte,
                // and every byte when the picture is hidden, is the border colour 0xF0.
                const bool inPicture = x >= 4 && x < 324 && y >= 4 && y < 204;
                const uint8_t expected = test.pictureShown && inPicture ? screen[(y - 4) * 320 + (x - 4)] : 0xF0;
                ASSERT_EQ(frame[static_cast<size_t>(y) * nativeWidth + x], expected) << x << "," << y;
            }
        }
    }
}

}  // namespace
