// Builds the bytes of an Extended Module (XM, version 1.04) from a plain
// description: header, order list, patterns as rows of cells, instruments
// with envelopes and 8- or 16-bit samples. Used by the program that makes the
// music and by tests that need small modules of their own.
//
// A small module for a test:
//     XmModule module;
//     module.channels = 2;
//     module.orders = {0, 1, 0};
//     module.patterns = {makeXmPattern(16, 2), makeXmPattern(8, 2)};
//     xmCellAt(module.patterns[0], 4, 1) = {.effect = xmEffectSync, .parameter = 0x42};
//     xmCellAt(module.patterns[1], 7, 0) = {.effect = xmEffectPositionJump, .parameter = 0};
//     std::vector<uint8_t> bytes;
//     std::string error = buildXm(module, bytes);   // empty on success
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Note numbers: 1 = C-0, 49 = C-4, 96 = B-7; 97 releases the note.
inline constexpr uint8_t xmKeyOff = 97;

// Effect types (the effect column of a cell).
inline constexpr uint8_t xmEffectArpeggio = 0x0;
inline constexpr uint8_t xmEffectPortamentoUp = 0x1;
inline constexpr uint8_t xmEffectPortamentoDown = 0x2;
inline constexpr uint8_t xmEffectTonePortamento = 0x3;
inline constexpr uint8_t xmEffectVibrato = 0x4;
inline constexpr uint8_t xmEffectVolumeSlide = 0xA;
inline constexpr uint8_t xmEffectPositionJump = 0xB;   // parameter: order position
inline constexpr uint8_t xmEffectSetVolume = 0xC;
inline constexpr uint8_t xmEffectPatternBreak = 0xD;   // parameter: row as two decimal digits
inline constexpr uint8_t xmEffectExtended = 0xE;       // 0xE6x pattern loop, 0xEEx pattern delay, ...
inline constexpr uint8_t xmEffectSpeed = 0xF;          // below 0x20 ticks per row, else BPM
inline constexpr uint8_t xmEffectGlobalVolume = 16;
inline constexpr uint8_t xmEffectKeyOff = 20;
inline constexpr uint8_t xmEffectSync = 32;            // W: the sync command, parameter = sync value

// Volume column: 0 = nothing, xmVolume(v) sets volume v (0..64).
constexpr uint8_t xmVolume(int volume) { return static_cast<uint8_t>(0x10 + volume); }

// The parameter of a pattern break to the given row (0..99): two decimal digits.
constexpr uint8_t xmBreakRow(int row) { return static_cast<uint8_t>((row / 10) * 16 + row % 10); }

// "C-4" -> 49, "C#4" -> 50, "B-7" -> 96, "==="/"^^^" -> 97 (key off);
// 0 for "---", "...", "" (no note); -1 for anything else.
int xmNote(std::string_view text);

struct XmCell {
    uint8_t note = 0;        // 0 none, 1..96, 97 key off
    uint8_t instrument = 0;  // 0 none, 1..128
    uint8_t volume = 0;      // volume column byte
    uint8_t effect = 0;      // effect type
    uint8_t parameter = 0;   // effect parameter
};

struct XmPattern {
    int rows = 64;
    int channels = 0;
    std::vector<XmCell> cells;  // rows * channels, row after row
};

// An empty pattern of the given size.
XmPattern makeXmPattern(int rows, int channels);
// The cell of a row and channel; out-of-range coordinates throw std::out_of_range.
XmCell& xmCellAt(XmPattern& pattern, int row, int channel);
const XmCell& xmCellAt(const XmPattern& pattern, int row, int channel);

enum class XmLoop : uint8_t { none = 0, forward = 1, pingPong = 2 };

struct XmSample {
    std::string name;
    bool sixteenBit = true;
    std::vector<int16_t> data;  // sample values; -128..127 for 8-bit samples
    uint32_t loopStart = 0;     // in sample values, not bytes
    uint32_t loopLength = 0;    // in sample values
    XmLoop loop = XmLoop::none;
    uint8_t volume = 64;  // 0..64
    int8_t finetune = 0;  // 1/128 semitone
    uint8_t panning = 128;
    int8_t relativeNote = 0;  // semitones
};

struct XmEnvelopePoint {
    uint16_t tick = 0;   // position in ticks from the note's start
    uint16_t value = 0;  // 0..64
};

struct XmEnvelope {
    bool enabled = false;
    std::vector<XmEnvelopePoint> points;  // at most 12, ticks increasing
    int sustainPoint = -1;                // index of the sustain point, -1 for none
    int loopStart = -1;                   // loop point indices, -1 for no loop
    int loopEnd = -1;
};

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;           // at most 16
    std::array<uint8_t, 96> sampleForNote{};  // sample index per note (0-based), all 0 by default
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    uint8_t vibratoType = 0;  // automatic vibrato: 0 sine, 1 square, 2 ramp down, 3 ramp up
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;
};

struct XmModule {
    std::string name;                  // at most 20 bytes
    std::string tracker = "xm_writer";  // at most 20 bytes
    int channels = 4;                  // 1..32
    int restartPosition = 0;           // an order position
    int speed = 6;                     // ticks per row, 1..31
    int bpm = 125;                     // 32..255
    bool linearFrequencies = true;
    std::vector<uint8_t> orders;  // 1..256 pattern numbers
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;  // at most 128
    bool packCells = true;  // compress cells where that is shorter; false writes every cell as 5 bytes
};

// Fills bytes with the module's file. Returns an empty string on success,
// else what is wrong with the description (bytes is then left empty).
std::string buildXm(const XmModule& module, std::vector<uint8_t>& bytes);

// Builds the module and writes it to a file. Same result convention.
std::string writeXmFile(const std::string& path, const XmModule& module);
