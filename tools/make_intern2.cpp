// Makes the demo's music, intern2.xm: a plain first version that already
// carries the show's structure (positions 0..5 for the disclaimer and part
// one, part two from position 6, restart position 0) and its W 0x42 syncs.
//
//     make_intern2 OUTPUT.xm
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/xm_writer.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// sin(2 pi turns) from a polynomial of basic operations only, so the samples
// come out bit for bit the same with every compiler and C library.
double sineOfTurns(double turns) {
    double x = turns - std::floor(turns);
    if (x > 0.75) {
        x -= 1.0;
    } else if (x > 0.25) {
        x = 0.5 - x;
    }
    const double r = 2.0 * pi * x;
    const double r2 = r * r;
    double term = r;
    double sum = r;
    for (int k = 1; k <= 9; ++k) {
        term = -term * r2 / static_cast<double>((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

// 2 to the power x, the same way.
double powerOfTwo(double x) {
    const double whole = std::floor(x);
    const double r = (x - whole) * 0.69314718055994530942;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 20; ++k) {
        term = term * r / k;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(whole));
}

int16_t toSample(double value) {
    const double clamped = std::fmax(-1.0, std::fmin(1.0, value));
    return static_cast<int16_t>(std::lround(clamped * 32000.0));
}

// Samples play at 33452 Hz on C-4 (relative note 24); a tone of 128 samples a
// cycle is then the note the channel plays.
constexpr int8_t nativeRelativeNote = 24;
constexpr int cycle = 128;

XmSample loopedTone(int harmonics, double brightness, int cycles) {
    XmSample sample;
    sample.relativeNote = nativeRelativeNote;
    const int length = cycle * cycles;
    for (int i = 0; i < length; ++i) {
        double value = 0.0;
        double weight = 1.0;
        for (int h = 1; h <= harmonics; ++h) {
            value += weight / h * sineOfTurns(static_cast<double>(h * i) / cycle);
            weight *= brightness;
        }
        sample.data.push_back(toSample(0.6 * value));
    }
    sample.loop = XmLoop::forward;
    sample.loopStart = 0;
    sample.loopLength = static_cast<uint32_t>(length);
    return sample;
}

XmSample kickDrum() {
    XmSample sample;
    sample.relativeNote = nativeRelativeNote;
    const double rate = 33452.0;
    double phase = 0.0;
    for (int i = 0; i < 9000; ++i) {
        const double t = i / rate;
        const double frequency = 45.0 + 110.0 * powerOfTwo(-t / 0.025);
        phase += frequency / rate;
        const double amplitude = powerOfTwo(-t / 0.09);
        sample.data.push_back(toSample(0.95 * amplitude * sineOfTurns(phase)));
    }
    return sample;
}

XmInstrument instrument(const char* name, XmSample sample, std::vector<XmEnvelopePoint> envelope, int sustain,
                        uint16_t fadeout) {
    XmInstrument result;
    result.name = name;
    result.samples.push_back(std::move(sample));
    result.volumeEnvelope.enabled = true;
    result.volumeEnvelope.points = std::move(envelope);
    result.volumeEnvelope.sustainPoint = sustain;
    result.fadeout = fadeout;
    return result;
}

constexpr int channels = 4;
enum Channel { kickChannel, bassChannel, padChannel, padChannel2 };
enum Instrument { kickInstrument = 1, bassInstrument, padInstrument };

void put(XmPattern& pattern, int row, int channel, const char* note, int instrumentNumber, int volume = -1) {
    XmCell& cell = xmCellAt(pattern, row, channel);
    cell.note = static_cast<uint8_t>(xmNote(note));
    cell.instrument = static_cast<uint8_t>(instrumentNumber);
    cell.volume = volume >= 0 ? xmVolume(volume) : 0;
}

void sync(XmPattern& pattern, int row) {
    XmCell& cell = xmCellAt(pattern, row, kickChannel);
    cell.effect = xmEffectSync;
    cell.parameter = 0x42;
}

// Part one: a slow bass and pad over a kick on every other beat.
XmPattern partOnePattern() {
    XmPattern pattern = makeXmPattern(64, channels);
    const char* bass[4] = {"A-2", "F-2", "C-3", "G-2"};
    const char* pad[4][2] = {{"C-4", "E-4"}, {"A-3", "C-4"}, {"E-4", "G-4"}, {"B-3", "D-4"}};
    for (int bar = 0; bar < 4; ++bar) {
        const int row = bar * 16;
        put(pattern, row, kickChannel, "C-4", kickInstrument);
        put(pattern, row + 8, kickChannel, "C-4", kickInstrument, 40);
        put(pattern, row, bassChannel, bass[bar], bassInstrument);
        put(pattern, row, padChannel, pad[bar][0], padInstrument, 40);
        put(pattern, row, padChannel2, pad[bar][1], padInstrument, 40);
    }
    sync(pattern, 0);
    sync(pattern, 32);
    return pattern;
}

// Part two: the kick on every beat and a moving bass.
XmPattern partTwoPattern() {
    XmPattern pattern = makeXmPattern(64, channels);
    const char* bass[4] = {"D-2", "A#1", "C-2", "A-1"};
    for (int bar = 0; bar < 4; ++bar) {
        for (int beat = 0; beat < 4; ++beat) {
            const int row = bar * 16 + beat * 4;
            put(pattern, row, kickChannel, "C-4", kickInstrument);
            put(pattern, row + 2, bassChannel, bass[bar], bassInstrument, 48);
        }
        put(pattern, bar * 16, padChannel, "F-4", padInstrument, 32);
        put(pattern, bar * 16, padChannel2, "A-4", padInstrument, 32);
    }
    for (const int row : {0, 16, 32, 48}) {
        sync(pattern, row);
    }
    return pattern;
}

XmModule composition() {
    XmModule module;
    module.name = "intern2";
    module.channels = channels;
    module.speed = 6;
    module.bpm = 125;
    module.patterns = {partOnePattern(), partTwoPattern()};
    module.orders = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    module.restartPosition = 0;
    module.instruments.push_back(instrument("kick", kickDrum(), {{0, 64}, {1, 64}}, -1, 0));
    module.instruments.push_back(
        instrument("bass", loopedTone(24, 0.9, 1), {{0, 64}, {6, 48}, {40, 20}, {80, 0}}, -1, 0));
    module.instruments.push_back(
        instrument("pad", loopedTone(12, 0.7, 1), {{0, 0}, {20, 40}, {60, 32}}, 2, 600));
    return module;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: make_intern2 OUTPUT.xm\n");
        return 2;
    }
    const std::string error = writeXmFile(argv[1], composition());
    if (!error.empty()) {
        (void)std::fprintf(stderr, "make_intern2: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
