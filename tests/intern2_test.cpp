// The demo's music, data/intern2.xm: what the show relies on (order list,
// restart, sync rows, how long part one's positions last), its levels, and
// that make_intern2 makes exactly this file.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <unistd.h>

#include "tools/xm_play.h"

namespace {

// Render lengths are counted in frames at this rate, so one 20 ms tick is 960 frames and a second
// is 48000.
constexpr int rate = 48000;

// A path that cannot be opened yields an empty vector; LibxmpLoadsThePlayableCopy catches that
// with its size check.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Read once per process and shared by every test through the static.
const std::vector<uint8_t>& musicFile() {
    static const std::vector<uint8_t> file = readFile(INTERN2_PATH);
    return file;
}

const XmPlayable& playable() {
    static const XmPlayable copy = playableXm(musicFile());
    return copy;
}

// EXPECT rather than ASSERT, so a failed scan is recorded and the bytes are still returned for the
// caller to use.
std::vector<uint8_t> playableCopy() {
    EXPECT_EQ(playable().scan, XmScanResult::ok);
    return playable().bytes;
}

// Runs check on the playable copy as libxmp loaded it.
template <class Check>
void withLoadedModule(Check check) {
    const std::vector<uint8_t> copy = playableCopy();
    xmp_context context = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(context, const_cast<uint8_t*>(copy.data()), static_cast<long>(copy.size())),
              0);
    xmp_module_info info{};
    xmp_get_module_info(context, &info);
    // info.mod belongs to the context, so check must run before xmp_release_module and
    // xmp_free_context below.
    check(*info.mod);
    xmp_release_module(context);
    xmp_free_context(context);
}

// Rendered once with 200 s worth of frames (48000 × 200 = 9 600 000) and shared by SyncRows,
// Durations and NeverClipsAndIsLoudEnough.
const XmRender& fullRender() {
    static const XmRender render = renderXm(playableCopy(), rate, uint64_t{rate} * 200);
    return render;
}

// The order list as the file stores it.
std::vector<int> orders(const std::vector<uint8_t>& file) {
    // XM keeps the song length as a little-endian word at offset 64 and the order table from
    // offset 80, so a length of 16 gives bytes 80 to 95.
    const int length = file[64] | (file[65] << 8);
    return {file.begin() + 80, file.begin() + 80 + length};
}

TEST(Intern2, LibxmpLoadsThePlayableCopy) {
    ASSERT_GT(musicFile().size(), 336u) << INTERN2_PATH;
    withLoadedModule([](const xmp_module& module) {
        EXPECT_STREQ(module.name, "intern2");
        EXPECT_EQ(module.len, static_cast<int>(orders(musicFile()).size()));
        // Deterministic playback: no random vibrato or tremolo waveform (E4x/E7x with x = 3 or 7).
        for (int t = 0; t < module.trk; ++t) {
            for (int r = 0; r < module.xxt[t]->rows; ++r) {
                const xmp_event& event = module.xxt[t]->event[r];
                const bool waveform = event.fxt == 0xE && ((event.fxp >> 4) == 4 || (event.fxp >> 4) == 7);
                EXPECT_FALSE(waveform && (event.fxp & 3) == 3) << "track " << t << " row " << r;
            }
        }
    });
}

TEST(Intern2, SixteenBitSamplesThatLoopWhereTheySustain) {
    withLoadedModule([](const xmp_module& module) {
        for (int i = 0; i < module.ins; ++i) {
            const xmp_instrument& instrument = module.xxi[i];
            // With exactly one sample per instrument, sub[0] names the only sample to check.
            ASSERT_EQ(instrument.nsm, 1) << instrument.name;
            const xmp_sample& sample = module.xxs[instrument.sub[0].sid];
            EXPECT_NE(sample.flg & XMP_SAMPLE_16BIT, 0) << instrument.name;
            EXPECT_NE(instrument.aei.flg & XMP_ENVELOPE_ON, 0) << instrument.name;
            // An instrument held by its envelope's sustain point must not run out of sample.
            if ((instrument.aei.flg & XMP_ENVELOPE_SUS) != 0) {
                EXPECT_NE(sample.flg & XMP_SAMPLE_LOOP, 0) << instrument.name;
            }
            EXPECT_EQ(instrument.sub[0].vwf, 0) << instrument.name << ": sine auto-vibrato only";
        }
    });
}

TEST(Intern2, PartTwoBringsItsOwnSound) {
    withLoadedModule([](const xmp_module& module) {
        // Follows the order list to each pattern, then each channel's track, and collects every
        // non-zero instrument number; 0 in an event means no instrument was given.
        auto instrumentsOf = [&](int first, int last) {
            std::set<int> used;
            for (int position = first; position <= last; ++position) {
                const xmp_pattern& pattern = *module.xxp[module.xxo[position]];
                for (int channel = 0; channel < module.chn; ++channel) {
                    const xmp_track& track = *module.xxt[pattern.index[channel]];
                    for (int row = 0; row < track.rows; ++row) {
                        if (track.event[row].ins != 0) {
                            used.insert(track.event[row].ins);
                        }
                    }
                }
            }
            return used;
        };
        // Position 6 plays instruments that positions 0..5 never do.
        const std::set<int> partOne = instrumentsOf(0, 5);
        int newOnes = 0;
        for (const int instrument : instrumentsOf(6, 6)) {
            newOnes += partOne.contains(instrument) ? 0 : 1;
        }
        EXPECT_GE(newOnes, 3);
    });
}

TEST(Intern2, OrderListAndRestart) {
    // One pattern per position: part one 0..5, part two 6..15.
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(orders(musicFile()), expected);
    // Bytes 66 and 67 hold the restart position, so after the last order playback loops to
    // position 0.
    EXPECT_EQ(musicFile()[66] | (musicFile()[67] << 8), 0) << "restart position";
}

TEST(Intern2, SyncRows) {
    const XmSyncTable& syncs = playable().syncs;
    ASSERT_EQ(playable().scan, XmScanResult::ok);
    // One to four W 0x42 per pattern, never on neighbouring rows.
    const int patterns = musicFile()[70] | (musicFile()[71] << 8);
    ASSERT_EQ(xmPatternCount(syncs), static_cast<uint32_t>(patterns));
    std::set<std::pair<int, int>> rows;
    for (int p = 0; p < patterns; ++p) {
        const auto first = static_cast<size_t>(p);
        // patternFirstRow holds each pattern's first row in one running count, so neighbouring
        // entries differ by that pattern's row count.
        const auto rowCount = static_cast<int>(syncs.patternFirstRow[first + 1] - syncs.patternFirstRow[first]);
        for (int row = 0; row < rowCount; ++row) {
            if (std::ranges::count(xmRowSyncs(syncs, p, row), 0x42) > 0) {
                rows.insert({p, row});
            }
        }
    }
    for (int p = 0; p < patterns; ++p) {
        int count = 0;
        for (const auto& [pattern, row] : rows) {
            count += pattern == p ? 1 : 0;
            // rows is a set of (pattern, row), so a sync row directly below another shows up as
            // its successor being present.
            EXPECT_FALSE(pattern == p && rows.contains({p, row + 1})) << "pattern " << p << " row " << row;
        }
        EXPECT_GE(count, 1) << "pattern " << p;
        EXPECT_LE(count, 4) << "pattern " << p;
    }

    const XmRender& render = fullRender();
    ASSERT_EQ(render.error, "");
    // The quiet positions flash on every other bar, the others on every bar.
    std::vector<XmPlayedSync> expected;
    for (int position = 0; position < 16; ++position) {
        // Positions 0, 1, 2 and 11 expect syncs at rows 0 and 32, the rest at rows 0, 16, 32 and
        // 48: 4 × 2 + 12 × 4 = 56 played syncs in all.
        const bool everyOtherBar = position <= 2 || position == 11;
        for (int row = 0; row < 64; row += everyOtherBar ? 32 : 16) {
            expected.push_back({position, row});
        }
    }
    EXPECT_EQ(playedSyncRows(render, syncs, 0x42), expected);
}

TEST(Intern2, Durations) {
    const XmRender& render = fullRender();
    ASSERT_EQ(render.error, "");
    // Positions 0..5 carry the disclaimer and part one; part one's backdrop
    // is as tall as this length needs.
    const int64_t partTwoStart = firstFrameOfPosition(render, 6);
    // 6 positions of 64 rows of 6 ticks of 20 ms (960 frames): 46.08 s.
    EXPECT_EQ(partTwoStart, 6 * 64 * 6 * 960);
    EXPECT_GE(partTwoStart, 40 * rate);
    EXPECT_LE(partTwoStart, 70 * rate);
    // 16 positions of the same timing give 5 898 240 frames, 122.88 s, inside both bounds below
    // and within the 200 s render.
    EXPECT_EQ(render.frames, 16u * 64 * 6 * 960);
    EXPECT_GE(render.frames, 90u * rate);
    EXPECT_LE(render.frames, 150u * rate);
}

TEST(Intern2, NeverClipsAndIsLoudEnough) {
    const XmRender& render = fullRender();
    ASSERT_EQ(render.error, "");
    // A peak of at most −1 dBFS leaves headroom below full scale, and the RMS above −24 dBFS keeps
    // the mix from being too quiet.
    EXPECT_LE(peakDbfs(render), -1.0);
    EXPECT_GT(rmsDbfs(render), -24.0);
}

TEST(Intern2, RegeneratingGivesTheSameBytes) {
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a string
    // literal.
    char folder[] = "/tmp/intern2_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/intern2.xm";
    // Both paths are wrapped in single quotes so the shell takes each as one argument even if it
    // contains spaces.
    const std::string command = "'" + std::string(MAKE_INTERN2) + "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<uint8_t> made = readFile(path);
    (void)std::remove(path.c_str());
    rmdir(folder);
    EXPECT_TRUE(made == musicFile()) << "data/intern2.xm differs from what make_intern2 makes";
}

}  // namespace
