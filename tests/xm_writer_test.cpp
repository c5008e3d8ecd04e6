// The XM writer, checked by loading what it writes with libxmp, and the
// tools' renderer.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cstring>
#include <memory>

#include "tools/xm_play.h"
#include "tools/xm_writer.h"

namespace {

// Releases the module only when the player state reports one loaded, so a context whose load
// failed is freed without a release. The context itself is freed in every case.
struct ContextDeleter {
    void operator()(xmp_context context) const {
        if (xmp_get_player(context, XMP_PLAYER_STATE) >= XMP_STATE_LOADED) {
            xmp_release_module(context);
        }
        xmp_free_context(context);
    }
};
using Context = std::unique_ptr<std::remove_pointer_t<xmp_context>, ContextDeleter>;

// Loads bytes into a fresh libxmp context; the test fails when libxmp refuses.
Context load(const std::vector<uint8_t>& bytes) {
    Context context(xmp_create_context());
    // A refused load still returns the context. The EXPECT records the failure, and later checks
    // see a context without a module, which the deleter handles.
    const int result = xmp_load_module_from_memory(context.get(), const_cast<uint8_t*>(bytes.data()),
                                                   static_cast<long>(bytes.size()));
    EXPECT_EQ(result, 0) << "libxmp refused the module";
    return context;
}

xmp_module* moduleOf(const Context& context) {
    // Zero-initialised so every field of the info starts empty before xmp_get_module_info fills
    // it.
    xmp_module_info info{};
    xmp_get_module_info(context.get(), &info);
    return info.mod;
}

const xmp_event& eventAt(const xmp_module* module, int pattern, int row, int channel) {
    // libxmp keeps a pattern as one track index per channel, with the events in the tracks, so the
    // lookup goes pattern, then the channel's track, then the row. Nothing is bounds-checked, so
    // callers must pass rows and channels that exist.
    const int track = module->xxp[pattern]->index[channel];
    return module->xxt[track]->event[row];
}

// Two patterns of 16 and 8 rows over 3 channels, played as orders 0, 1, 0, with no instruments.
// Parameter 0x42 sits at pattern 0 row 4 and twice in pattern 1 row 0. 0x07 shares its cell with a
// note, instrument and volume, and 0 is on pattern 1's last row.
XmModule syncTestModule() {
    XmModule module;
    module.name = "sync test";
    module.channels = 3;
    module.orders = {0, 1, 0};
    module.restartPosition = 1;
    module.patterns = {makeXmPattern(16, 3), makeXmPattern(8, 3)};
    xmCellAt(module.patterns[0], 4, 1) = {.effect = xmEffectSync, .parameter = 0x42};
    xmCellAt(module.patterns[0], 9, 2) = {.note = 49, .instrument = 1, .volume = xmVolume(40),
                                          .effect = xmEffectSync, .parameter = 0x07};
    xmCellAt(module.patterns[1], 0, 0) = {.effect = xmEffectSync, .parameter = 0x42};
    xmCellAt(module.patterns[1], 0, 2) = {.effect = xmEffectSync, .parameter = 0x42};
    xmCellAt(module.patterns[1], 7, 0) = {.effect = xmEffectSync, .parameter = 0};
    return module;
}

XmInstrument toneInstrument() {
    XmInstrument instrument;
    instrument.name = "tone";
    XmSample tone;
    tone.name = "tone 16";
    for (int i = 0; i < 100; ++i) {
        // Values land in the int16 range. For example, i = 1 gives 1237 - 32768 = -31531, and i =
        // 99 gives 122463 % 65536 - 32768 = 24159.
        tone.data.push_back(static_cast<int16_t>((i * 1237) % 65536 - 32768));
    }
    tone.loop = XmLoop::forward;
    tone.loopStart = 20;
    tone.loopLength = 60;
    tone.volume = 50;
    tone.finetune = -16;
    tone.panning = 200;
    tone.relativeNote = 12;
    XmSample click;
    click.name = "click 8";
    click.sixteenBit = false;
    click.data = {0, 127, -128, 5, -5, 100};
    click.loop = XmLoop::pingPong;
    click.loopStart = 2;
    click.loopLength = 3;
    instrument.samples = {tone, click};
    // Notes 48 to 95 use sample 1, the click. The rest are left as constructed, and the instrument
    // test reads note 47 back as sample 0.
    for (int note = 48; note < 96; ++note) {
        instrument.sampleForNote[note] = 1;
    }
    instrument.volumeEnvelope.enabled = true;
    instrument.volumeEnvelope.points = {{0, 0}, {4, 64}, {20, 32}, {60, 0}};
    instrument.volumeEnvelope.sustainPoint = 2;
    instrument.panningEnvelope.enabled = true;
    instrument.panningEnvelope.points = {{0, 32}, {10, 0}, {20, 64}};
    instrument.panningEnvelope.loopStart = 1;
    instrument.panningEnvelope.loopEnd = 2;
    instrument.vibratoType = 0;
    instrument.vibratoDepth = 4;
    instrument.vibratoRate = 8;
    instrument.fadeout = 512;
    return instrument;
}

TEST(XmWriter, NoteNames) {
    const struct {
        const char* text;
        int note;
    } cases[] = {{"C-0", 1},  {"C-4", 49}, {"C#4", 50}, {"A-4", 58}, {"B-7", 96}, {"===", xmKeyOff},
                 {"^^^", 97}, {"---", 0},  {"", 0},     {"H-4", -1}, {"C-8", -1}, {"Cb4", -1}, {"C4", -1}};
    for (const auto& c : cases) {
        // Notes count semitones from C-0 = 1, so C-4 is 1 + 4 * 12 = 49, A-4 is 49 + 9 = 58 and
        // B-7 is 1 + 7 * 12 + 11 = 96. Blank text gives 0, while an unknown letter, octave 8 or a
        // missing separator gives -1.
        EXPECT_EQ(xmNote(c.text), c.note) << c.text;
    }
    // xmBreakRow puts the two decimal digits in the two nibbles, so 15 becomes 0x15. xmVolume(64)
    // gives 0x50, that is 0x10 + 64.
    EXPECT_EQ(xmBreakRow(15), 0x15);
    EXPECT_EQ(xmVolume(64), 0x50);
}

TEST(XmWriter, HeaderAndOrdersAsLibxmpReadsThem) {
    XmModule module = syncTestModule();
    module.speed = 3;
    module.bpm = 140;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(buildXm(module, bytes), "");
    // 336 is where the first pattern header begins.
    ASSERT_GE(bytes.size(), 336u);
    // The 17-byte "Extended Module: " tag and the 20-byte name end at offset 37, which holds 0x1A.
    // The version word sits at 58 and the flags at 74.
    EXPECT_EQ(std::memcmp(bytes.data(), "Extended Module: sync test", 26), 0);
    EXPECT_EQ(bytes[37], 0x1A);
    EXPECT_EQ(bytes[58] | (bytes[59] << 8), 0x0104);
    EXPECT_EQ(bytes[74], 1) << "linear frequency flag";

    const Context context = load(bytes);
    const xmp_module* loaded = moduleOf(context);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->name, "sync test");
    EXPECT_EQ(loaded->chn, 3);
    EXPECT_EQ(loaded->len, 3);
    EXPECT_EQ(loaded->rst, 1);
    EXPECT_GE(loaded->pat, 2) << "libxmp may add a blank pattern of its own";
    EXPECT_EQ(loaded->ins, 0);
    EXPECT_EQ(loaded->spd, 3);
    EXPECT_EQ(loaded->bpm, 140);
    EXPECT_EQ(loaded->xxo[0], 0);
    EXPECT_EQ(loaded->xxo[1], 1);
    EXPECT_EQ(loaded->xxo[2], 0);
    EXPECT_EQ(loaded->xxp[0]->rows, 16);
    EXPECT_EQ(loaded->xxp[1]->rows, 8);

    // The same vector is rebuilt, so buildXm has to replace its contents rather than append for
    // offset 74 to show the new flag.
    module.linearFrequencies = false;
    ASSERT_EQ(buildXm(module, bytes), "");
    EXPECT_EQ(bytes[74], 0);
}

TEST(XmWriter, CellsPackedAndPlainLoadTheSame) {
    for (const bool packCells : {true, false}) {
        SCOPED_TRACE(packCells ? "packed" : "plain");
        XmModule module;
        module.channels = 2;
        module.orders = {0};
        module.patterns = {makeXmPattern(4, 2)};
        xmCellAt(module.patterns[0], 0, 0) = {.note = 49, .instrument = 1, .volume = xmVolume(32),
                                              .effect = xmEffectVolumeSlide, .parameter = 0x0F};
        xmCellAt(module.patterns[0], 1, 1) = {.note = xmKeyOff};
        xmCellAt(module.patterns[0], 2, 0) = {.effect = xmEffectPatternBreak, .parameter = xmBreakRow(3)};
        xmCellAt(module.patterns[0], 3, 1) = {.note = 96, .parameter = 0x37};  // arpeggio 3,7
        module.instruments = {toneInstrument()};
        module.packCells = packCells;
        std::vector<uint8_t> bytes;
        ASSERT_EQ(buildXm(module, bytes), "");
        // Pattern header at 336: packed size at +7.
        const int packedSize = bytes[343] | (bytes[344] << 8);
        // In packed form, the cell with all five fields counts 5 bytes and each empty cell 1. The
        // key-off takes 2 and the break 3. The arpeggio also takes 3, because effect 0 is left out
        // but parameter 0x37 is kept, for 17 in all. Plain cells take 5 bytes each, 40 for the 8
        // cells.
        EXPECT_EQ(packedSize, packCells ? 5 + 1 + 2 + 1 + 3 + 1 + 1 + 3 : 8 * 5);

        const Context context = load(bytes);
        const xmp_module* loaded = moduleOf(context);
        ASSERT_NE(loaded, nullptr);
        // libxmp counts notes from 1 = C-0 one octave lower than the XM file
        // does and keeps the volume column as volume + 1.
        const xmp_event& first = eventAt(loaded, 0, 0, 0);
        EXPECT_EQ(first.note, 49 + 12);
        EXPECT_EQ(first.ins, 1);
        EXPECT_EQ(first.vol, 33);
        EXPECT_EQ(first.fxt, 0xA);
        EXPECT_EQ(first.fxp, 0x0F);
        EXPECT_EQ(eventAt(loaded, 0, 1, 1).note, XMP_KEY_OFF);
        EXPECT_EQ(eventAt(loaded, 0, 2, 0).fxt, 0xD);
        EXPECT_EQ(eventAt(loaded, 0, 2, 0).fxp, 3) << "libxmp turns the decimal break row into a number";
        EXPECT_EQ(eventAt(loaded, 0, 3, 1).note, 96 + 12);
        EXPECT_EQ(eventAt(loaded, 0, 3, 1).fxt, 0);
        EXPECT_EQ(eventAt(loaded, 0, 3, 1).fxp, 0x37);
        const xmp_event& empty = eventAt(loaded, 0, 1, 0);
        // An untouched cell must load with every field zero, in packed form from its single byte.
        EXPECT_EQ(empty.note | empty.ins | empty.vol | empty.fxt | empty.fxp, 0);
    }
}

TEST(XmWriter, InstrumentsEnvelopesAndSamplesAsLibxmpReadsThem) {
    XmModule module;
    module.channels = 1;
    module.orders = {0};
    module.patterns = {makeXmPattern(1, 1)};
    XmInstrument silent;
    silent.name = "no samples";
    // The sample-less instrument sits between two copies, so sample numbering must carry on across
    // it: 2 + 0 + 2 = 4 samples.
    module.instruments = {toneInstrument(), silent, toneInstrument()};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(buildXm(module, bytes), "");
    const Context context = load(bytes);
    const xmp_module* loaded = moduleOf(context);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->ins, 3);
    EXPECT_EQ(loaded->smp, 4);
    const XmInstrument expected = toneInstrument();
    for (const int index : {0, 2}) {
        SCOPED_TRACE(index);
        const xmp_instrument& instrument = loaded->xxi[index];
        EXPECT_STREQ(instrument.name, "tone");
        EXPECT_EQ(instrument.nsm, 2);
        EXPECT_EQ(instrument.rls, 2 * 512) << "libxmp keeps the fade-out doubled";
        EXPECT_EQ(instrument.aei.flg, XMP_ENVELOPE_ON | XMP_ENVELOPE_SUS);
        EXPECT_EQ(instrument.aei.npt, 4);
        EXPECT_EQ(instrument.aei.sus, 2);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(instrument.aei.data[2 * p], expected.volumeEnvelope.points[p].tick);
            EXPECT_EQ(instrument.aei.data[2 * p + 1], expected.volumeEnvelope.points[p].value);
        }
        EXPECT_EQ(instrument.pei.flg, XMP_ENVELOPE_ON | XMP_ENVELOPE_LOOP);
        EXPECT_EQ(instrument.pei.npt, 3);
        EXPECT_EQ(instrument.pei.lps, 1);
        EXPECT_EQ(instrument.pei.lpe, 2);
        // libxmp's keys are the file's notes + 12.
        EXPECT_EQ(instrument.map[12 + 47].ins, 0);
        EXPECT_EQ(instrument.map[12 + 48].ins, 1);
        EXPECT_EQ(instrument.sub[0].vol, 50);
        EXPECT_EQ(instrument.sub[0].fin, -16);
        EXPECT_EQ(instrument.sub[0].pan, 200);
        EXPECT_EQ(instrument.sub[0].xpo, 12);
        EXPECT_EQ(instrument.sub[0].vde, 4 * 4) << "libxmp keeps the depth scaled by 4";
        EXPECT_EQ(instrument.sub[0].vra, 8);

        const xmp_sample& tone = loaded->xxs[instrument.sub[0].sid];
        EXPECT_STREQ(tone.name, "tone 16");
        EXPECT_EQ(tone.len, 100);
        EXPECT_EQ(tone.lps, 20);
        // The loop end is loopStart + loopLength, 20 + 60 = 80.
        EXPECT_EQ(tone.lpe, 80);
        EXPECT_EQ(tone.flg, XMP_SAMPLE_16BIT | XMP_SAMPLE_LOOP);
        ASSERT_NE(tone.data, nullptr);
        // libxmp overwrites what follows a loop's end with what its playback needs.
        EXPECT_EQ(std::memcmp(tone.data, expected.samples[0].data.data(), 2 * 80), 0) << "delta coding undone";

        const xmp_sample& click = loaded->xxs[instrument.sub[1].sid];
        EXPECT_EQ(click.len, 6);
        EXPECT_EQ(click.lps, 2);
        // 2 + 3 = 5, so only bytes 0 to 4, up to that loop end, are compared below.
        EXPECT_EQ(click.lpe, 5);
        EXPECT_EQ(click.flg, XMP_SAMPLE_LOOP | XMP_SAMPLE_LOOP_BIDIR);
        ASSERT_NE(click.data, nullptr);
        for (int i = 0; i < 5; ++i) {
            // Read as int8_t so the stored bytes compare as the signed values written, such as
            // -128.
            EXPECT_EQ(static_cast<int8_t>(click.data[i]), expected.samples[1].data[i]) << i;
        }
    }
    EXPECT_STREQ(loaded->xxi[1].name, "no samples");
    EXPECT_EQ(loaded->xxi[1].nsm, 0);
}

// Each case first builds the intact module to show it is accepted, then spoils one thing. The
// failed build must return a message and leave bytes empty, even though the first build filled it.
TEST(XmWriter, RejectsWhatTheFormatCannotHold) {
    const struct {
        const char* what;
        void (*spoil)(XmModule&);
    } cases[] = {
        {"no orders", [](XmModule& m) { m.orders.clear(); }},
        {"order names a missing pattern", [](XmModule& m) { m.orders.push_back(2); }},
        {"restart beyond the orders", [](XmModule& m) { m.restartPosition = 3; }},
        {"33 channels", [](XmModule& m) { m.channels = 33; }},
        {"speed 0", [](XmModule& m) { m.speed = 0; }},
        {"BPM 31", [](XmModule& m) { m.bpm = 31; }},
        {"long name", [](XmModule& m) { m.name = "a name of twenty-one!"; }},
        {"pattern of other width", [](XmModule& m) { m.patterns[1] = makeXmPattern(8, 2); }},
        {"257 rows", [](XmModule& m) { m.patterns[1] = makeXmPattern(257, 3); }},
        {"note 98", [](XmModule& m) { xmCellAt(m.patterns[0], 0, 0).note = 98; }},
        {"8-bit value 128",
         [](XmModule& m) {
             m.instruments = {toneInstrument()};
             // 128 lies outside the 8-bit range of -128 to 127.
             m.instruments[0].samples[1].data[0] = 128;
         }},
        {"loop past the end",
         [](XmModule& m) {
             m.instruments = {toneInstrument()};
             // 20 + 81 = 101 runs one past the 100 tone values.
             m.instruments[0].samples[0].loopLength = 81;
         }},
        {"13 envelope points",
         [](XmModule& m) {
             m.instruments = {toneInstrument()};
             // Thirteen points is one more than an XM envelope holds.
             m.instruments[0].volumeEnvelope.points.resize(13);
         }},
        {"sustain beyond the points",
         [](XmModule& m) {
             m.instruments = {toneInstrument()};
             // Points are indexed 0 to 3, so sustain point 4 names none of them.
             m.instruments[0].volumeEnvelope.sustainPoint = 4;
         }},
        {"map names a missing sample",
         [](XmModule& m) {
             m.instruments = {toneInstrument()};
             // The instrument holds only samples 0 and 1.
             m.instruments[0].sampleForNote[0] = 2;
         }},
    };
    for (const auto& c : cases) {
        XmModule module = syncTestModule();
        std::vector<uint8_t> bytes;
        ASSERT_EQ(buildXm(module, bytes), "") << c.what;
        c.spoil(module);
        EXPECT_NE(buildXm(module, bytes), "") << c.what;
        EXPECT_TRUE(bytes.empty()) << c.what;
    }
    // Pattern 1 has 8 rows, so row 8 is one past its end.
    EXPECT_THROW(xmCellAt(syncTestModule().patterns[1], 8, 0), std::out_of_range);
    // A folder that does not exist makes the write fail with a message.
    EXPECT_NE(writeXmFile("/nonexistent-folder/x.xm", syncTestModule()), "");
}

TEST(XmRenderTest, RowsTimingAndSyncPositionsOfASmallModule) {
    XmModule module = syncTestModule();
    module.speed = 4;
    module.bpm = 150;  // a tick is 2.5 / 150 s: 800 frames at 48000 Hz
    module.restartPosition = 0;
    // Position 1 breaks to row 4 of position 2 at its row 2.
    xmCellAt(module.patterns[1], 2, 1) = {.effect = xmEffectPatternBreak, .parameter = xmBreakRow(4)};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(buildXm(module, bytes), "");
    const XmPlayable playable = playableXm(bytes);
    ASSERT_EQ(playable.scan, XmScanResult::ok);
    // Renders at 48000 frames a second, with a limit of 60 seconds.
    const XmRender render = renderXm(playable.bytes, 48000, 48000 * 60);
    ASSERT_EQ(render.error, "");
    // 16 rows, 3 rows, 12 rows of 4 ticks of 800 frames.
    ASSERT_EQ(render.rows.size(), 31u);
    EXPECT_EQ(render.frames, 31u * 4 * 800);
    // Position 1 starts after pattern 0's 16 rows of 3200 frames, and position 2 after 3 more rows
    // (0 to 2 of pattern 1). There is no position 3.
    EXPECT_EQ(firstFrameOfPosition(render, 1), 16 * 3200);
    EXPECT_EQ(firstFrameOfPosition(render, 2), 19 * 3200);
    EXPECT_EQ(firstFrameOfPosition(render, 3), -1);
    // Row 19 is the first row of position 2, entered at row 4 by the break.
    EXPECT_EQ(render.rows[19].row, 4);
    // Only parameter 0x42 is asked for. It plays at pattern 0 row 4 at position 0, and again at
    // position 2, which is entered exactly at row 4. Pattern 1 row 0 gives one entry even though
    // two channels carry it, and 0x07 and 0 are left out.
    const std::vector<XmPlayedSync> expected = {{0, 4}, {1, 0}, {2, 4}};
    EXPECT_EQ(playedSyncRows(render, playable.syncs, 0x42), expected);
    EXPECT_EQ(render.peak, 0) << "no instruments, silence";
}

}  // namespace
