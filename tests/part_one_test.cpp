// Part one on the scripted platform: its set-up, its frame loop against the
// frame clock, its ends (position 6, Esc) and its failures, with pictures
// written for each test and with the show's own pictures.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "control/frame_clock.h"
#include "effects/partone/part_one.h"
#include "gif/gif_reader.h"
#include "platform/music_player.h"
#include "platform/test/test_platform.h"
#include "platform/video.h"
#include "tests/support/program_run.h"
#include "tools/gif_write.h"

namespace {

// 8-bit colours; the DAC gets each component shifted right by 2.
std::vector<uint8_t> rampPalette(int seed) {
    std::vector<uint8_t> colours;
    for (int i = 0; i < 256; ++i) {
        colours.push_back(static_cast<uint8_t>(i + seed));
        colours.push_back(static_cast<uint8_t>(255 - i));
        colours.push_back(static_cast<uint8_t>(i * 3 + seed));
    }
    return colours;
}

const std::vector<uint8_t> spritePalette = rampPalette(0);
const std::vector<uint8_t> backdropPalette = rampPalette(77);

// A folder of pictures for one test, removed with it.
class PictureFolder {
public:
    PictureFolder() {
        std::string pattern = testing::TempDir() + "part_one_XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
        EXPECT_FALSE(path_.empty());
    }
    ~PictureFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    const std::string& path() const { return path_; }

    // The sprite's byte b is b mod 256, so texel k of line i is
    // (100 i + k) mod 256.
    void sprite(const std::string& name, int rows = 250) const {
        std::vector<uint8_t> pixels(static_cast<size_t>(100) * rows);
        for (size_t b = 0; b < pixels.size(); ++b) {
            pixels[b] = static_cast<uint8_t>(b);
        }
        write(name, 100, rows, pixels, spritePalette);
    }

    // Backdrop row r is coloured r mod 256 (never 255 in the first 255
    // rows, so a row below the picture shows).
    void backdrop(int rows) const {
        std::vector<uint8_t> pixels(static_cast<size_t>(320) * rows);
        for (size_t b = 0; b < pixels.size(); ++b) {
            pixels[b] = static_cast<uint8_t>(b / 320);
        }
        write(backdropFileName, 320, rows, pixels, backdropPalette);
    }

    void raw(const std::string& name, const std::vector<char>& bytes) const {
        std::FILE* file = std::fopen((path_ + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        EXPECT_EQ(std::fclose(file), 0);
    }

private:
    void write(const std::string& name, int width, int height, const std::vector<uint8_t>& pixels,
               const std::vector<uint8_t>& colours) const {
        EXPECT_EQ(writeGif(path_ + "/" + name, width, height, pixels, colours), "");
    }

    std::string path_;
};

// What each presented frame showed, written by the child into memory the
// parent reads.
struct FrameLog {
    static constexpr int capacity = 512;
    int frames = 0;
    uint32_t frameCount[capacity] = {};
    uint8_t topRight[capacity] = {};     // pixel (310, 0): backdrop row w
    uint8_t bottomRight[capacity] = {};  // pixel (310, 199): backdrop row w + 199
    bool kept = false;
    uint32_t keptFrameCount = 0;
    FrameBuffer keptFrame = {};  // the first frame drawn at keepAt
};

class SharedFrameLog {
public:
    SharedFrameLog() {
        void* block = mmap(nullptr, sizeof(FrameLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(block, MAP_FAILED);
        log_ = new (block) FrameLog;
    }
    ~SharedFrameLog() { munmap(log_, sizeof(FrameLog)); }
    SharedFrameLog(const SharedFrameLog&) = delete;
    SharedFrameLog& operator=(const SharedFrameLog&) = delete;

    const FrameLog& operator*() const { return *log_; }

    // A hook for onScreenUpdated that logs the frame just presented.
    std::function<void()> recorder(uint32_t keepAt) const {
        FrameLog* log = log_;
        return [log, keepAt] {
            const uint32_t count = frameCount.load();
            if (log->frames < FrameLog::capacity) {
                log->frameCount[log->frames] = count;
                log->topRight[log->frames] = displayMemory[310];
                log->bottomRight[log->frames] = displayMemory[320 * 199 + 310];
                ++log->frames;
            }
            if (!log->kept && count == keepAt) {
                log->kept = true;
                log->keptFrameCount = count;
                std::copy(displayMemory.begin(), displayMemory.end(), log->keptFrame.begin());
            }
        };
    }

private:
    FrameLog* log_ = nullptr;
};

// Part one as the show runs it: graphics mode, the frame clock installed at
// 70.086 Hz and running for startMs before the part begins, the music playing.
ProgramRun runPart(const TestScript& script, const std::string& folder, const std::string& spriteName,
                   uint64_t startMs = 0) {
    return runInChild(script, [&] {
        if (chdir(folder.c_str()) != 0) {
            return 99;
        }
        setVideoMode(videoModeGraphics);
        (void)playerSetTimerCallbacks(70086, 1, frameTick, nullptr, nullptr);
        (void)playerPlayModule(nullptr, 1);
        testAdvanceMilliseconds(startMs);
        runPartOne(spriteName.c_str());
        return 0;
    });
}

// Play statuses: position 0 for the set-up poll and the polls after the
// first frames - 1 frames, then position 6.
std::vector<PlayStatus> endAfterFrames(int frames) {
    std::vector<PlayStatus> statuses(static_cast<size_t>(frames));
    statuses.push_back(PlayStatus{6, 1, 0, -1, 0});
    return statuses;
}

// The run's steps without the frame clock's and the palette's port traffic.
std::vector<std::string> steps(const ProgramRun& run) {
    std::vector<std::string> out;
    for (const TestEvent& event : run.events) {
        switch (event.kind) {
        case EventKind::player: out.push_back(event.text); break;
        case EventKind::print: out.push_back("print " + event.text); break;
        case EventKind::videoMode: out.push_back("videoMode " + std::to_string(event.a)); break;
        case EventKind::allocation:
            out.push_back("allocate " + std::to_string(event.a) + (event.b != 0 ? "" : " failed"));
            break;
        case EventKind::screenUpdate: out.push_back("frame"); break;
        case EventKind::portRead:
            if (event.a == 0x60) {
                out.push_back("escape?");
            }
            break;
        case EventKind::exit: out.push_back("exit " + std::to_string(event.a)); break;
        default: break;
        }
    }
    return out;
}

const std::vector<std::string> setUpSteps = {
    "videoMode 19", "setTimerCallbacks 70086 1 pre - -", "playModule unknown 1",
    "allocate 64000", "allocate 25100", "allocate 900000",
};

std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(PartOne, PositionSixAtTheFirstPollLoadsBothPicturesAndDrawsNothing) {
    PictureFolder folder;
    folder.sprite("sprite.gif");
    folder.backdrop(300);
    TestScript script;
    script.playStatuses = {PlayStatus{6, 1, 0, -1, 0}};
    const ProgramRun run = runPart(script, folder.path(), "sprite.gif");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(steps(run), concat(setUpSteps, {"getPlayStatus 0", "exit 0"}));
    // The sprite's palette, all 256 entries, and nothing else: the
    // backdrop's own palette is never uploaded.
    std::vector<std::pair<int, int>> palette;
    for (int i = 0; i < 256; ++i) {
        palette.emplace_back(0x3C8, i);
        for (int component : {0, 1, 2}) {
            palette.emplace_back(0x3C9, spritePalette[3 * i + component] >> 2);
        }
    }
    EXPECT_EQ(run.portWrites(), palette);
    // Without the backdrop picture the same run ends at its load.
    std::filesystem::remove(folder.path() + "/bg.gif");
    EXPECT_EQ(runPart(script, folder.path(), "sprite.gif").exitCode, 1);
}

TEST(PartOne, FramesFollowTheFrameClock) {
    PictureFolder folder;
    folder.sprite("sprite.gif");
    folder.backdrop(600);
    SharedFrameLog log;
    TestScript script;
    script.playStatuses = endAfterFrames(40);
    // A little under one frame period per presented frame: frameCount
    // advances by 0 or 1 from frame to frame.
    script.msPerScreenUpdate = 14;
    script.onScreenUpdated = log.recorder(256);
    // 3245 ms after the clock's installation: frameCount 227 = startFrame.
    const ProgramRun run = runPart(script, folder.path(), "sprite.gif", 3245);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ((*log).frames, 40);
    EXPECT_EQ((*log).frameCount[0], 227u);
    for (int n = 0; n < (*log).frames; ++n) {
        const uint32_t count = (*log).frameCount[n];
        SCOPED_TRACE(count);
        if (n > 0) {
            EXPECT_LE(count - (*log).frameCount[n - 1], 1u);
        }
        // One backdrop row per four frames since startFrame: frames 227..230
        // show row 0 at the top, 231 row 1, ...
        const uint32_t row = (count - 227) / 4;
        EXPECT_EQ((*log).topRight[n], row);
        EXPECT_EQ((*log).bottomRight[n], row + 199);
    }
    EXPECT_GE((*log).frameCount[(*log).frames - 1], 260u);

    // The frame drawn at frameCount 256: phase 0, window start row
    // (256 - 227) / 4 = 7. Lines 0..3 lie at d = 0, 0, 1, 2 (waveTable
    // entries 0, 7, 15, 23 divided by 8). Columns 0..3 and rows 140..152
    // worked out step by step: line 0 climbs one column every 2.2 rows, each
    // later line starts one column further right and is drawn over it, and
    // no line after line 3 reaches these columns. Texel k of line i is
    // (100 i + k) mod 256; the backdrop shows row y + 7, coloured y + 7.
    ASSERT_TRUE((*log).kept);
    constexpr int rows = 13;
    const int corner[rows][4] = {
        // x=0  x=1  x=2  x=3
        {147, 147, 147, 147},  // y = 140
        {148, 148, 148, 148},  // 141
        {149, 149, 149, 8},    // 142: line 0, upper pixel of step 8
        {150, 150, 150, 8},    // 143: line 0, step 8
        {151, 151, 6, 106},    // 144: line 0 step 6 (upper), line 1 step 6 (upper)
        {152, 152, 6, 106},    // 145
        {153, 4, 104, 105},    // 146
        {154, 4, 104, 204},    // 147
        {2, 102, 103, 204},    // 148
        {2, 102, 202, 203},    // 149
        {1, 101, 202, 46},     // 150: line 3 step 2, (300 + 2) mod 256
        {158, 158, 201, 46},   // 151
        {159, 159, 159, 45},   // 152
    };
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ((*log).keptFrame[320 * (140 + y) + x], corner[y][x]) << "(" << x << ", " << 140 + y << ")";
        }
    }
    // Where no line reaches, the frame is the backdrop window.
    for (int y : {0, 18, 171, 199}) {
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ((*log).keptFrame[320 * y + x], y + 7) << x << ", " << y;
        }
    }
}

TEST(PartOne, BackdropRowsBelowThePictureShowColour255AndTheScrollStops) {
    PictureFolder folder;
    folder.sprite("sprite.gif");
    folder.backdrop(300);
    SharedFrameLog log;
    TestScript script;
    script.playStatuses = endAfterFrames(50);
    script.msPerScreenUpdate = 4000;  // about 280 frames, 70 rows, per frame
    script.onScreenUpdated = log.recorder(0);
    const ProgramRun run = runPart(script, folder.path(), "sprite.gif");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ((*log).frames, 50);
    auto shown = [](uint32_t row) { return row < 300 ? static_cast<uint8_t>(row) : uint8_t{255}; };
    bool stopped = false;
    for (int n = 0; n < (*log).frames; ++n) {
        const uint32_t count = (*log).frameCount[n];
        const uint32_t row = std::min(count / 4, 2612u);
        stopped = stopped || count / 4 > 2612;
        EXPECT_EQ((*log).topRight[n], shown(row)) << count;
        EXPECT_EQ((*log).bottomRight[n], shown(row + 199)) << count;
    }
    EXPECT_TRUE(stopped);  // the clock ran past the last whole window
}

TEST(PartOne, EndsAtTheTopOfAFrameOnEscOrAfterAFrameOnPositionSix) {
    PictureFolder folder;
    folder.sprite("sprite.gif");
    folder.backdrop(300);
    struct Case {
        const char* name;
        std::vector<ScriptedScanCode> scanCodes;
        int positionSixAfter;  // frames
        int frames;
    };
    // Start at 1000 ms; frame n is presented at 1000 + 14 (n - 1) ms, and
    // virtual time passes only while a frame is presented.
    const Case cases[] = {
        {"Esc held before part one starts", {{500, 1}}, 5, 0},
        {"Esc pressed while frame 3 is shown", {{1035, 1}}, 5, 3},
        {"Esc pressed and released between two frame tops", {{1002, 1}, {1010, 0x81}}, 5, 5},
        {"another key", {{1002, 0x1E}}, 5, 5},
        {"position 6 after the first frame", {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScript script;
        script.scanCodes = c.scanCodes;
        script.playStatuses = endAfterFrames(c.positionSixAfter);
        script.msPerScreenUpdate = 14;
        const ProgramRun run = runPart(script, folder.path(), "sprite.gif", 1000);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0);
        // Each frame: the Esc test, the frame, the poll. Esc ends the part
        // at the next Esc test, before anything is drawn.
        std::vector<std::string> expected = concat(setUpSteps, {"getPlayStatus 0"});
        for (int n = 0; n < c.frames; ++n) {
            expected = concat(expected, {"escape?", "frame", "getPlayStatus 0"});
        }
        if (c.frames < c.positionSixAfter) {
            expected.push_back("escape?");
        }
        expected.push_back("exit 0");
        EXPECT_EQ(steps(run), expected);
    }
}

TEST(PartOne, PicturesThatCannotBeLoadedEndTheProgram) {
    PictureFolder folder;
    folder.sprite("sprite.gif");
    folder.backdrop(300);
    folder.raw("short.gif", {'G', 'I', 'F', '8', '9', 'a', 100, 0});
    folder.raw("not_a_gif.gif", {});
    const std::vector<std::string> leave = {"close", "videoMode -1"};
    struct Case {
        std::string sprite;
        std::string message;
        bool backdropThere;
        bool paletteUploaded;
    };
    const Case cases[] = {
        {"missing.gif", "Kan inte l\x84sa missing.gif\n", true, false},
        {"short.gif", "Kan inte l\x84sa short.gif\n", true, false},
        {"not_a_gif.gif", "Kan inte l\x84sa not_a_gif.gif\n", true, false},
        {"sprite.gif", "Kan inte l\x84sa bg.gif\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        if (!c.backdropThere) {
            std::filesystem::remove(folder.path() + "/bg.gif");
        }
        const ProgramRun run = runPart(TestScript{}, folder.path(), c.sprite);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(steps(run), concat(concat(setUpSteps, leave), {"print " + c.message, "exit 1"}));
        EXPECT_EQ(run.portWrites().size(), c.paletteUploaded ? 1024u : 0u);
        EXPECT_EQ(run.final.displayMode, DisplayMode::startup);
        EXPECT_TRUE(run.final.player.shutDown);
        EXPECT_FALSE(run.final.player.playing);
    }
}

TEST(PartOne, PicturesLargerThanTheirBuffersKeepWhatFits) {
    PictureFolder folder;
    folder.sprite("tall_sprite.gif", 300);  // 30000 bytes for 25100
    std::vector<uint8_t> pixels(static_cast<size_t>(320) * 2900, 1);  // 928000 bytes for 900000
    ASSERT_EQ(writeGif(folder.path() + "/bg.gif", 320, 2900, pixels, backdropPalette), "");
    TestScript script;
    script.playStatuses = endAfterFrames(1);
    const ProgramRun run = runPart(script, folder.path(), "tall_sprite.gif");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.ofKind(EventKind::screenUpdate).size(), 1u);
}

TEST(PartOne, FailedAllocationEndsTheProgram) {
    PictureFolder folder;
    folder.sprite("sprite.gif");
    folder.backdrop(300);
    const std::vector<std::string> sizes = {"allocate 64000", "allocate 25100", "allocate 900000"};
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        TestScript script;
        script.failAllocation = failing;
        const ProgramRun run = runPart(script, folder.path(), "sprite.gif");
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 1);
        std::vector<std::string> expected(setUpSteps.begin(), setUpSteps.begin() + 3);
        expected.insert(expected.end(), sizes.begin(), sizes.begin() + failing);
        expected.back() += " failed";
        expected = concat(expected, {"close", "videoMode -1", "print Minnes al. fel\n", "exit 1"});
        EXPECT_EQ(steps(run), expected);
        EXPECT_TRUE(run.portWrites().empty());
        EXPECT_EQ(run.final.displayMode, DisplayMode::startup);
        EXPECT_TRUE(run.final.player.shutDown);
        EXPECT_FALSE(run.final.player.playing);
    }
}

// The show's own pictures, as part one loads them.
TEST(PartOnePictures, FitPartOneAndShareOnePalette) {
    const std::string data = DEMO_DATA_DIR;
    std::vector<uint8_t> sprite(spriteBytes + 1);
    std::vector<uint8_t> backdrop(backdropBytes);
    GifScreen spriteScreen;
    GifScreen backdropScreen;
    Palette shown{};
    Palette backdropOwn{};
    ASSERT_EQ(loadGif((data + "/klumm2.gif").c_str(), spriteScreen, shown, sprite.data(), 25000),
              gifLoaded);
    EXPECT_EQ(spriteScreen.screenWidth, 100);
    EXPECT_EQ(spriteScreen.screenHeight, 250);
    ASSERT_EQ(loadGif((data + "/bg.gif").c_str(), backdropScreen, backdropOwn, backdrop.data(),
                      backdrop.size()),
              gifLoaded);
    EXPECT_EQ(backdropScreen.screenWidth, 320);
    // Part one starts 2 s after the music, which reaches position 6 after
    // 46.080 s (the music's own test checks this); at 70.086 frames per
    // second and four frames per row the view's bottom row goes no further
    // than row 44.08 * 70.086 / 4 + 199 (971). At least a second of
    // scrolling more (18 rows) must still find picture.
    const int lastBottomRow = static_cast<int>((46.080 - 2.0) * 70.086 / 4.0) + 199;
    EXPECT_EQ(lastBottomRow, 971);
    EXPECT_GE(backdropScreen.screenHeight - 1 - lastBottomRow, 18);
    EXPECT_LE(backdropScreen.screenHeight, 2812);
    EXPECT_EQ(backdropOwn, shown);
    // Entry 0 (the border) is black and entry 15 (the border flash) white.
    EXPECT_EQ(std::vector<uint8_t>(shown.begin(), shown.begin() + 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(shown.begin() + 45, shown.begin() + 48), (std::vector<uint8_t>{63, 63, 63}));
    // The last rows of the backdrop are the colour of the rows below it.
    const size_t last = static_cast<size_t>(backdropScreen.screenHeight - 1) * 320;
    EXPECT_TRUE(std::all_of(backdrop.begin() + static_cast<std::ptrdiff_t>(last),
                            backdrop.begin() + static_cast<std::ptrdiff_t>(last + 320),
                            [](uint8_t p) { return p == 255; }));
}

TEST(PartOnePictures, RunInPartOne) {
    TestScript script;
    script.playStatuses = endAfterFrames(3);
    script.msPerScreenUpdate = 14;
    const ProgramRun run = runPart(script, DEMO_DATA_DIR, "klumm2.gif");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.ofKind(EventKind::screenUpdate).size(), 3u);
}

}  // namespace
