// The music engine with real libxmp on modules the tests write: the W
// commands are silent, sync calls and the play status follow the rows that
// are heard through jumps, breaks and loops, the song wraps to its restart
// position, virtual time hands out exact frame periods of audio, and every
// failure has its own code and message.
#include "platform/music_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_modules.h"

namespace {

constexpr int rate = 44100;

struct SyncCall {
    uint32_t value = 0;
    uint32_t position = 0;
    uint32_t row = 0;
    bool operator==(const SyncCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SyncCall& call) {
    return out << "(W " << std::hex << call.value << std::dec << " at " << call.position << "," << call.row << ")";
}

std::vector<SyncCall> syncCalls;
void recordSync(uint32_t value, uint32_t position, uint32_t row) {
    syncCalls.push_back({value, position, row});
}

int timerCalls = 0;
void countTimer() {
    ++timerCalls;
}

class MusicEngine : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        syncCalls.clear();
        timerCalls = 0;
        ASSERT_EQ(engineInit(rate), 1);
    }
    void TearDown() override {
        engineClose();
        std::filesystem::remove_all(folder);
    }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = folder / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    MusicModule load(const XmModule& module) {
        MusicModule loaded = engineLoadModule(write("module.xm", moduleBytes(module)).c_str());
        EXPECT_NE(loaded, nullptr) << engineErrorMessage(engineLastError());
        return loaded;
    }

    std::filesystem::path folder;
};

// Renders ticks, each heard as soon as it is rendered; the audio of them all.
std::vector<int16_t> playTicks(int ticks) {
    std::vector<int16_t> audio;
    std::span<const int16_t> tick;
    for (int i = 0; i < ticks && engineRenderTick(tick); ++i) {
        audio.insert(audio.end(), tick.begin(), tick.end());
        engineHear(engineRenderedFrames());
    }
    return audio;
}

// The module's audio straight from libxmp, W commands left in.
std::vector<int16_t> renderUnscanned(const std::vector<uint8_t>& bytes, int ticks) {
    xmp_context context = xmp_create_context();
    EXPECT_EQ(xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())), 0);
    EXPECT_EQ(xmp_start_player(context, rate, 0), 0);
    std::vector<int16_t> audio;
    xmp_frame_info info{};
    for (int i = 0; i < ticks; ++i) {
        xmp_play_frame(context);
        xmp_get_frame_info(context, &info);
        const auto* samples = static_cast<const int16_t*>(info.buffer);
        audio.insert(audio.end(), samples, samples + info.buffer_size / 2);
    }
    xmp_end_player(context);
    xmp_free_context(context);
    return audio;
}

TEST_F(MusicEngine, SyncCommandsLeaveTheSoundAsItIsWithoutThem) {
    // A note plays in channel 0; W commands come on later rows in its own
    // channel and in channel 1.
    XmModule plain = testModule(2, {0}, 1, 8, 6);
    xmCellAt(plain.patterns[0], 0, 0) = {.note = 49, .instrument = 1, .volume = 0, .effect = 0, .parameter = 0};
    XmModule synced = plain;
    xmCellAt(synced.patterns[0], 2, 0) = syncCell(0x42);
    xmCellAt(synced.patterns[0], 2, 1) = syncCell(0x42);
    xmCellAt(synced.patterns[0], 5, 0) = syncCell(0x37);
    const int ticks = 8 * 6;

    MusicModule withoutW = load(plain);
    ASSERT_NE(enginePlay(withoutW, 1), 0u);
    const std::vector<int16_t> expected = playTicks(ticks);
    ASSERT_EQ(engineFreeModule(withoutW), 1);

    MusicModule withW = load(synced);
    ASSERT_NE(enginePlay(withW, 1), 0u);
    const std::vector<int16_t> played = playTicks(ticks);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(played == expected) << "the W commands changed the sound";

    // Unscanned, libxmp plays W 42 as an arpeggio: the check above can fail.
    EXPECT_FALSE(renderUnscanned(moduleBytes(synced), ticks) == expected);
}

struct SyncCase {
    const char* name;
    XmModule module;
    int rows;  // rows to play
    std::vector<SyncCall> expected;
};

std::vector<SyncCase> syncCases() {
    std::vector<SyncCase> cases;
    {
        // Several channels of one row: one call each, in channel order.
        XmModule module = testModule(4, {0, 1}, 2, 4);
        xmCellAt(module.patterns[0], 1, 3) = syncCell(0x03);
        xmCellAt(module.patterns[0], 1, 0) = syncCell(0x42);
        xmCellAt(module.patterns[0], 1, 2) = syncCell(0x02);
        xmCellAt(module.patterns[1], 3, 1) = syncCell(0x42);
        cases.push_back({"channels", module, 8, {{0x42, 0, 1}, {0x02, 0, 1}, {0x03, 0, 1}, {0x42, 1, 3}}});
    }
    {
        // B02 on row 1 jumps over the rest of pattern 0 and over position 1.
        XmModule module = testModule(2, {0, 1, 2}, 3, 4);
        xmCellAt(module.patterns[0], 1, 1) = effectCell(xmEffectPositionJump, 2);
        xmCellAt(module.patterns[0], 1, 0) = syncCell(0x10);
        xmCellAt(module.patterns[0], 2, 0) = syncCell(0x11);
        xmCellAt(module.patterns[1], 0, 0) = syncCell(0x12);
        xmCellAt(module.patterns[2], 0, 1) = syncCell(0x13);
        cases.push_back({"position jump", module, 4, {{0x10, 0, 1}, {0x13, 2, 0}}});
    }
    {
        // D03 breaks to row 3 of the next position.
        XmModule module = testModule(2, {0, 1}, 2, 6);
        xmCellAt(module.patterns[0], 2, 0) = effectCell(xmEffectPatternBreak, xmBreakRow(3));
        xmCellAt(module.patterns[0], 3, 1) = syncCell(0x20);
        xmCellAt(module.patterns[1], 2, 1) = syncCell(0x21);
        xmCellAt(module.patterns[1], 3, 1) = syncCell(0x22);
        xmCellAt(module.patterns[1], 4, 0) = syncCell(0x23);
        cases.push_back({"pattern break", module, 5, {{0x22, 1, 3}, {0x23, 1, 4}}});
    }
    {
        // E60 on row 1, E62 on row 3: rows 1 to 3 play three times.
        XmModule module = testModule(2, {0}, 1, 5);
        xmCellAt(module.patterns[0], 1, 0) = effectCell(xmEffectExtended, 0x60);
        xmCellAt(module.patterns[0], 3, 0) = effectCell(xmEffectExtended, 0x62);
        xmCellAt(module.patterns[0], 2, 1) = syncCell(0x42);
        xmCellAt(module.patterns[0], 4, 1) = syncCell(0x30);
        cases.push_back({"pattern loop", module, 11, {{0x42, 0, 2}, {0x42, 0, 2}, {0x42, 0, 2}, {0x30, 0, 4}}});
    }
    {
        // EE2 holds row 1 for three rows' time: its W still runs once.
        XmModule module = testModule(2, {0}, 1, 3);
        xmCellAt(module.patterns[0], 1, 0) = effectCell(xmEffectExtended, 0xE2);
        xmCellAt(module.patterns[0], 1, 1) = syncCell(0x41);
        xmCellAt(module.patterns[0], 2, 1) = syncCell(0x40);
        cases.push_back({"pattern delay", module, 5, {{0x41, 0, 1}, {0x40, 0, 2}}});
    }
    return cases;
}

TEST_F(MusicEngine, CallsTheSyncCallbackOncePerCommandWhenItsRowStarts) {
    for (SyncCase& test : syncCases()) {
        SCOPED_TRACE(test.name);
        syncCalls.clear();
        MusicModule module = load(test.module);
        const uint32_t handle = enginePlay(module, 1);
        ASSERT_NE(handle, 0u);
        ASSERT_EQ(engineSetSyncCallback(handle, recordSync), 1);
        // Row by row (speed 2): the calls come on the row's first tick only.
        playTicks(test.rows * test.module.speed);
        EXPECT_EQ(syncCalls, test.expected);
        PlayStatus status;
        ASSERT_EQ(engineGetStatus(handle, &status), 1);
        EXPECT_EQ(status.syncInfo, static_cast<int32_t>(test.expected.back().value));
        ASSERT_EQ(engineFreeModule(module), 1);
    }
}

TEST_F(MusicEngine, DeliversStatusAndSyncsOnlyOnceTheyAreHeard) {
    XmModule module = testModule(1, {0, 1}, 2, 2, 1);
    xmCellAt(module.patterns[1], 0, 0) = syncCell(0x42);
    const uint32_t handle = enginePlay(load(module), 1);
    ASSERT_EQ(engineSetSyncCallback(handle, recordSync), 1);
    PlayStatus status;
    ASSERT_EQ(engineGetStatus(handle, &status), 1);
    EXPECT_EQ(status.position, 0u);
    EXPECT_EQ(status.syncInfo, -1);

    // Three rows rendered, none heard yet: nothing moves.
    std::span<const int16_t> audio;
    std::vector<uint64_t> starts;
    for (int i = 0; i < 3; ++i) {
        starts.push_back(engineRenderedFrames());
        ASSERT_TRUE(engineRenderTick(audio));
    }
    ASSERT_EQ(engineGetStatus(handle, &status), 1);
    EXPECT_EQ(status.position, 0u);
    EXPECT_TRUE(syncCalls.empty());

    // Heard up to the first frame of position 1: its row and its W arrive.
    engineHear(starts[2]);
    ASSERT_EQ(engineGetStatus(handle, &status), 1);
    EXPECT_EQ(status.row, 1u);
    EXPECT_EQ(status.position, 0u);
    engineHear(starts[2] + 1);
    ASSERT_EQ(engineGetStatus(handle, &status), 1);
    EXPECT_EQ(status.position, 1u);
    EXPECT_EQ(status.pattern, 1u);
    EXPECT_EQ(status.row, 0u);
    EXPECT_EQ(status.syncInfo, 0x42);
    EXPECT_EQ(syncCalls, (std::vector<SyncCall>{{0x42, 1, 0}}));
}

TEST_F(MusicEngine, WrapsToTheRestartPositionAndCountsTheLoops) {
    // Four positions of two rows, restart at 2, one tick per row.
    XmModule module = testModule(1, {0, 1, 2, 3}, 4, 2, 1);
    module.restartPosition = 2;
    const uint32_t handle = enginePlay(load(module), 1);
    std::vector<uint32_t> positions;
    std::vector<uint32_t> loops;
    std::span<const int16_t> audio;
    for (int row = 0; row < 16; ++row) {
        ASSERT_TRUE(engineRenderTick(audio));
        engineHear(engineRenderedFrames());
        PlayStatus status;
        ASSERT_EQ(engineGetStatus(handle, &status), 1);
        if (status.row == 0) {
            positions.push_back(status.position);
            loops.push_back(status.loopCount);
        }
    }
    EXPECT_EQ(positions, (std::vector<uint32_t>{0, 1, 2, 3, 2, 3, 2, 3}));
    EXPECT_EQ(loops, (std::vector<uint32_t>{0, 0, 0, 0, 1, 1, 2, 2}));
}

TEST_F(MusicEngine, StopsAtTheEndWithoutTheLoopFlag) {
    XmModule module = testModule(1, {0, 1}, 2, 2, 1);
    const uint32_t handle = enginePlay(load(module), 0);
    EXPECT_EQ(playTicks(100).size(), 4u * 882 * 2);  // 4 ticks of 882 frames at 125 BPM
    std::span<const int16_t> audio;
    EXPECT_FALSE(engineRenderTick(audio));
    PlayStatus status;
    ASSERT_EQ(engineGetStatus(handle, &status), 1);
    EXPECT_EQ(status.position, 1u);
    EXPECT_EQ(status.row, 1u);
    EXPECT_EQ(status.loopCount, 0u);
}

TEST_F(MusicEngine, AdvancesVirtualTimeByExactFramePeriods) {
    XmModule module = testModule(1, {0, 1}, 2, 16, 3);
    xmCellAt(module.patterns[0], 0, 0) = {.note = 49, .instrument = 1, .volume = 0, .effect = 0, .parameter = 0};
    xmCellAt(module.patterns[1], 5, 0) = syncCell(0x42);
    const std::vector<uint8_t> bytes = moduleBytes(module);
    const std::string path = write("frames.xm", bytes);

    // The stream as the ticks come, and where the W row starts in it.
    MusicModule loaded = engineLoadModule(path.c_str());
    ASSERT_NE(loaded, nullptr);
    uint32_t handle = enginePlay(loaded, 1);
    const std::vector<int16_t> stream = playTicks(1500);
    const uint64_t syncFrame = static_cast<uint64_t>((16 + 5) * 3) * 882;
    ASSERT_EQ(engineStop(handle), 1);

    ASSERT_EQ(engineSetTimer(70086, countTimer), 1);
    handle = enginePlay(loaded, 1);
    ASSERT_EQ(engineSetSyncCallback(handle, recordSync), 1);
    std::vector<int16_t> out(engineFrameSamplesMax());
    std::vector<int16_t> advanced;
    const int frames = 2000;
    int syncFrameSeen = -1;
    for (int frame = 0; frame < frames; ++frame) {
        const size_t written = engineAdvanceFrame(out);
        EXPECT_TRUE(written == 629 || written == 630) << written;
        advanced.insert(advanced.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written * 2));
        if (syncFrameSeen < 0 && !syncCalls.empty()) {
            syncFrameSeen = frame;
        }
    }
    EXPECT_EQ(timerCalls, frames);
    // No fraction lost: 2000 frames at 70.086 Hz are 1258453 sample frames.
    EXPECT_EQ(advanced.size(), uint64_t{frames} * rate * 1000 / 70086 * 2);
    ASSERT_LE(advanced.size(), stream.size());
    EXPECT_TRUE(std::equal(advanced.begin(), advanced.end(), stream.begin()));
    // The W row is delivered in the display frame whose audio it starts in.
    const auto expectedFrame = static_cast<int>(syncFrame * 70086 / (uint64_t{rate} * 1000));
    EXPECT_EQ(syncFrameSeen, expectedFrame);
}

TEST_F(MusicEngine, AdvancesVirtualTimeInSilenceWhenNothingPlays) {
    ASSERT_EQ(engineSetTimer(70000, countTimer), 1);
    std::vector<int16_t> out(engineFrameSamplesMax(), 7);
    EXPECT_EQ(engineAdvanceFrame(out), 630u);
    EXPECT_EQ(std::count(out.begin(), out.begin() + 1260, 0), 1260);
    EXPECT_EQ(timerCalls, 1);
}

struct LoadFailure {
    const char* name;
    std::vector<uint8_t> bytes;  // written as the file, unless missing
    bool missing;
    int code;
    std::string message;  // after "Cannot load <path>: "
};

TEST_F(MusicEngine, ReportsEachLoadFailureWithItsOwnMessage) {
    const std::vector<uint8_t> valid = moduleBytes(testModule(2, {0}, 1, 4));
    std::vector<uint8_t> badChannels = valid;
    badChannels[68] = 0;
    std::vector<uint8_t> oldVersion = valid;
    oldVersion[58] = 0x03;
    // A header size libxmp refuses, the patterns still where it says.
    std::vector<uint8_t> libxmpRejects = valid;
    libxmpRejects[60] = 300 & 0xFF;
    libxmpRejects[61] = 300 >> 8;
    libxmpRejects.insert(libxmpRejects.begin() + 336, 24, 0);
    std::vector<uint8_t> headerOnly(valid.begin(), valid.begin() + 340);
    const std::vector<LoadFailure> cases = {
        {"missing", {}, true, playerErrorNoSuchFile, "no such file"},
        {"empty", {}, false, playerErrorEmptyModule, "the file is empty"},
        {"text", std::vector<uint8_t>(500, 'a'), false, playerErrorNotXm, "not an XM module"},
        {"truncated", headerOnly, false, playerErrorTruncatedModule, "the module is truncated"},
        {"no channels", badChannels, false, playerErrorCorruptModule,
         "the module is corrupt (bad channel or pattern count)"},
        {"version", oldVersion, false, playerErrorXmVersion, "XM version 1.03 is not supported (only 1.04)"},
        {"refused by libxmp", libxmpRejects, false, playerErrorCorruptModule,
         "the module is corrupt (libxmp cannot load it)"},
    };
    for (const LoadFailure& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = (folder / test.name).string();
        if (!test.missing) {
            write(test.name, test.bytes);
        }
        EXPECT_EQ(engineLoadModule(path.c_str()), nullptr);
        EXPECT_EQ(engineLastError(), test.code);
        EXPECT_EQ(std::string(engineErrorMessage(test.code)), "Cannot load " + path + ": " + test.message);
    }
    // Only a regular file is read; the rest is refused at once, without
    // waiting for a FIFO's writer (the alarm turns a wait into a failure).
    const std::string fifo = (folder / "fifo.xm").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* kind;
    } notFiles[] = {{folder.string(), "a folder"}, {fifo, "a FIFO"}, {"/dev/zero", "a device"}};
    for (const auto& test : notFiles) {
        SCOPED_TRACE(test.path);
        alarm(10);
        EXPECT_EQ(engineLoadModule(test.path.c_str()), nullptr);
        alarm(0);
        EXPECT_EQ(engineLastError(), playerErrorNotAFile);
        EXPECT_EQ(std::string(engineErrorMessage(playerErrorNotAFile)),
                  "Cannot load " + test.path + ": " + test.kind + ", not a regular file");
    }
}

TEST_F(MusicEngine, RefusesBadHandlesAndModulesWithoutTouchingThePlayer) {
    MusicModule module = load(testModule(1, {0}, 1, 4));
    EXPECT_EQ(enginePlay(nullptr, 1), 0u);
    EXPECT_EQ(engineLastError(), playerErrorInvalidModule);
    const uint32_t handle = enginePlay(module, 1);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(enginePlay(module, 1), 0u);
    EXPECT_EQ(engineLastError(), playerErrorAlreadyPlaying);
    PlayStatus status;
    EXPECT_EQ(engineGetStatus(handle + 1, &status), 0);
    EXPECT_EQ(engineLastError(), playerErrorInvalidHandle);
    EXPECT_EQ(engineSetSyncCallback(0, recordSync), 0);
    EXPECT_EQ(engineStop(handle + 1), 0);
    EXPECT_TRUE(enginePlaying());
    // Freeing the playing module stops it first; its handle is gone.
    EXPECT_EQ(engineFreeModule(module), 1);
    EXPECT_FALSE(enginePlaying());
    EXPECT_EQ(engineStop(handle), 0);
    EXPECT_EQ(engineFreeModule(module), 0);
    EXPECT_EQ(engineLastError(), playerErrorInvalidModule);
    // Messages: the last failure's own, the general text for other codes.
    EXPECT_STREQ(engineErrorMessage(playerErrorInvalidModule), "Invalid module");
    EXPECT_STREQ(engineErrorMessage(playerErrorNoSuchFile), "Cannot load the module: no such file");
    EXPECT_STREQ(engineErrorMessage(9999), "Unknown error");
    engineClearError();
    EXPECT_EQ(engineLastError(), 0);
}

TEST_F(MusicEngine, NeedsAMixingRateToPlay) {
    engineClose();
    EXPECT_EQ(engineInit(4000), 0);
    EXPECT_EQ(engineLastError(), playerErrorMixingRate);
    MusicModule module = load(testModule(1, {0}, 1, 4));
    EXPECT_EQ(enginePlay(module, 1), 0u);
    EXPECT_EQ(engineLastError(), playerErrorNotInitialised);
    ASSERT_EQ(engineInit(rate), 1);
}

TEST(PlayerCoreFade, FadesToSilenceWithoutAJump) {
    std::vector<int16_t> audio(2 * 441, 10000);
    engineFadeOut(audio);
    EXPECT_EQ(audio[0], 9977);  // 10000 * 440 / 441
    EXPECT_EQ(audio[audio.size() - 2], 0);
    EXPECT_EQ(audio.back(), 0);
    for (size_t i = 2; i < audio.size(); ++i) {
        EXPECT_LE(audio[i], audio[i - 2]);
        EXPECT_LE(audio[i - 2] - audio[i], 23);
    }
}

}  // namespace
