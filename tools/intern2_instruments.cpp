// The instruments of intern2.xm, synthesised. Only basic floating-point
// operations (and sqrt, floor, ldexp, which are exact) are used, each rounded
// on its own, so the samples are bit for bit the same on every machine.
//
// Every sample plays at 33452 Hz (4 x 8363) on a note C-k given by its
// relative note; a tonal sample holds whole cycles of C-k in its loop, so all
// instruments are in tune with one another (C-4 sounds at 261.3 Hz).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "tools/intern2.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double nativeRate = 4.0 * 8363.0;

// sin(2 pi turns) from a polynomial.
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
    for (int k = 1; k <= 10; ++k) {
        term = -term * r2 / static_cast<double>((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

// 2 to the power x.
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

// A decay that halves every halfLife seconds.
double decay(double seconds, double halfLife) { return powerOfTwo(-seconds / halfLife); }

// Soft saturation: odd, monotonic, flat beyond +-1.
double softClip(double x) {
    if (x >= 1.0) {
        return 2.0 / 3.0;
    }
    if (x <= -1.0) {
        return -2.0 / 3.0;
    }
    return x - x * x * x / 3.0;
}

// White noise in [-1, 1) from a fixed xorshift sequence.
struct Noise {
    uint32_t state = 0x2545F491u;
};

double nextNoise(Noise& noise) {
    noise.state ^= noise.state << 13;
    noise.state ^= noise.state >> 17;
    noise.state ^= noise.state << 5;
    return static_cast<double>(noise.state) / 2147483648.0 - 1.0;
}

// Scales the signal so that its largest magnitude is peak, into 16 bits.
std::vector<int16_t> toSamples(const std::vector<double>& signal, double peak) {
    double largest = 1e-9;
    for (const double value : signal) {
        largest = std::fmax(largest, std::fabs(value));
    }
    std::vector<int16_t> samples;
    samples.reserve(signal.size());
    for (const double value : signal) {
        samples.push_back(static_cast<int16_t>(std::lround(value / largest * peak * 32767.0)));
    }
    return samples;
}

// sin(2 pi k / length) for every k: periodic tones index it exactly.
std::vector<double> turnTable(int length) {
    std::vector<double> table(static_cast<size_t>(length));
    for (int k = 0; k < length; ++k) {
        table[static_cast<size_t>(k)] = sineOfTurns(static_cast<double>(k) / length);
    }
    return table;
}

// Relative note that makes note C-octave play the sample at nativeRate.
int8_t relativeNoteFor(int octave) { return static_cast<int8_t>(24 + 12 * (4 - octave)); }

// Samples per cycle of C-octave at nativeRate: 128 for C-4.
int cycleFor(int octave) { return 128 << 4 >> octave; }

// Adds weight x sin(2 pi (cycles x i + phase) / length) to every sample i:
// a partial of `cycles` whole cycles over the table's length.
void addPartial(std::vector<double>& out, const std::vector<double>& table, int64_t cycles, double weight,
                int64_t phase = 0) {
    const auto length = static_cast<int64_t>(table.size());
    for (int64_t i = 0; i < length; ++i) {
        out[static_cast<size_t>(i)] += weight * table[static_cast<size_t>((cycles * i + phase) % length)];
    }
}

// A saw of `cycles` cycles over the table's length, lowpassed: harmonic h
// has weight 1/h / (1 + (h / cutoff)^2), up to `harmonics`.
void addSaw(std::vector<double>& out, const std::vector<double>& table, int cycles, double amplitude, double cutoff,
            int harmonics, int phase = 0) {
    for (int h = 1; h <= harmonics; ++h) {
        const double ratio = h / cutoff;
        addPartial(out, table, static_cast<int64_t>(cycles) * h, amplitude / h / (1.0 + ratio * ratio),
                   static_cast<int64_t>(phase) * h);
    }
}

XmSample loopedSample(const std::vector<double>& signal, int octave, double peak, int loopStart) {
    XmSample sample;
    sample.data = toSamples(signal, peak);
    sample.relativeNote = relativeNoteFor(octave);
    sample.loop = XmLoop::forward;
    sample.loopStart = static_cast<uint32_t>(loopStart);
    sample.loopLength = static_cast<uint32_t>(signal.size()) - sample.loopStart;
    return sample;
}

// Fades the last 15 ms out so that a sample which stops short of silence
// does not click.
std::vector<double> fadedOut(std::vector<double> signal) {
    const size_t fade = std::min(signal.size(), static_cast<size_t>(0.015 * nativeRate));
    for (size_t i = 0; i < fade; ++i) {
        signal[signal.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
    }
    return signal;
}

XmSample oneShot(const std::vector<double>& signal, double peak) {
    XmSample sample;
    sample.data = toSamples(fadedOut(signal), peak);
    sample.relativeNote = relativeNoteFor(4);
    return sample;
}

XmInstrument makeInstrument(const char* name, XmSample sample, std::vector<XmEnvelopePoint> envelope, int sustainPoint,
                            uint16_t fadeout) {
    XmInstrument instrument;
    instrument.name = name;
    sample.name = name;
    instrument.samples.push_back(std::move(sample));
    instrument.volumeEnvelope.enabled = true;
    instrument.volumeEnvelope.points = std::move(envelope);
    instrument.volumeEnvelope.sustainPoint = sustainPoint;
    instrument.fadeout = fadeout;
    return instrument;
}

int samplesFor(double seconds) { return static_cast<int>(seconds * nativeRate); }

// A sine whose pitch falls fast from 170 Hz to 46 Hz, with a click on top.
XmInstrument kick() {
    std::vector<double> signal(static_cast<size_t>(samplesFor(0.42)));
    Noise noise;
    double phase = 0.0;
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / nativeRate;
        phase += (46.0 + 124.0 * decay(t, 0.018)) / nativeRate;
        const double body = sineOfTurns(phase) * (t < 0.06 ? 1.0 : decay(t - 0.06, 0.07));
        const double click = 0.35 * nextNoise(noise) * decay(t, 0.002);
        signal[i] = softClip(1.3 * body + click);
    }
    return makeInstrument("kick", oneShot(signal, 0.97), {{0, 64}, {40, 64}}, -1, 0);
}

// Two falling tones and band-passed noise.
XmInstrument snare() {
    std::vector<double> signal(static_cast<size_t>(samplesFor(0.32)));
    Noise noise;
    double low = 0.0;
    double previous = 0.0;
    double tonePhase1 = 0.0;
    double tonePhase2 = 0.0;
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / nativeRate;
        tonePhase1 += (180.0 + 60.0 * decay(t, 0.01)) / nativeRate;
        tonePhase2 += 330.0 / nativeRate;
        const double tone = (sineOfTurns(tonePhase1) + 0.5 * sineOfTurns(tonePhase2)) * decay(t, 0.028);
        const double white = nextNoise(noise);
        low += 0.45 * (white - low);      // lowpass near 4 kHz
        const double band = low - previous * 0.6;  // and a gentle highpass
        previous = low;
        signal[i] = softClip(1.1 * tone + 1.4 * band * decay(t, 0.075));
    }
    return makeInstrument("snare", oneShot(signal, 0.95), {{0, 64}, {40, 64}}, -1, 0);
}

// Highpassed noise with six square partials, for hats and the cymbal.
std::vector<double> metal(double seconds, double halfLife, uint32_t seed) {
    std::vector<double> signal(static_cast<size_t>(samplesFor(seconds)));
    Noise noise{seed};
    const double partials[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double phases[6] = {};
    double previous = 0.0;
    double smoothed = 0.0;
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / nativeRate;
        double squares = 0.0;
        for (int p = 0; p < 6; ++p) {
            phases[p] += 2.0 * partials[p] / nativeRate;
            phases[p] -= std::floor(phases[p]);
            squares += phases[p] < 0.5 ? 1.0 : -1.0;
        }
        const double raw = 0.6 * nextNoise(noise) + 0.12 * squares;
        const double high = raw - previous;  // first difference: highpass
        previous = raw;
        smoothed += 0.7 * (high - smoothed);
        signal[i] = smoothed * decay(t, halfLife) * (t < 0.001 ? t / 0.001 : 1.0);
    }
    return signal;
}

XmInstrument hat(bool open) {
    const std::vector<double> signal = open ? metal(0.45, 0.08, 0x1234567u) : metal(0.09, 0.014, 0x7654321u);
    return makeInstrument(open ? "open hat" : "closed hat", oneShot(signal, 0.9), {{0, 64}, {40, 64}}, -1, 0);
}

XmInstrument crash() {
    const std::vector<double> signal = metal(1.4, 0.3, 0x0BADCAFEu);
    return makeInstrument("crash", oneShot(signal, 0.9), {{0, 64}, {70, 40}, {100, 0}}, -1, 0);
}

// Bass held at C-2: `attackCycles` cycles whose lowpass closes from
// openCutoff to closedCutoff (in harmonics), then one looped cycle.
XmSample bassSample(int attackCycles, double openCutoff, double closedCutoff, double sub) {
    constexpr int octave = 2;
    const int cycle = cycleFor(octave);
    const std::vector<double> table = turnTable(cycle);
    std::vector<double> signal;
    for (int k = 0; k <= attackCycles; ++k) {
        const double cutoff = closedCutoff + (openCutoff - closedCutoff) * powerOfTwo(-k / 5.0);
        std::vector<double> one(static_cast<size_t>(cycle), 0.0);
        addSaw(one, table, 1, 1.0, cutoff, 60);
        addPartial(one, table, 1, sub);
        signal.insert(signal.end(), one.begin(), one.end());
    }
    return loopedSample(signal, octave, 0.9, attackCycles * cycle);
}

// A pad held at C-4: five saws a few cents apart, one second of loop in
// which every saw runs a whole number of cycles.
XmSample padSample(double cutoff) {
    constexpr int octave = 4;
    constexpr int cyclesPerLoop = 256;
    const int length = cycleFor(octave) * cyclesPerLoop;
    const std::vector<double> table = turnTable(length);
    std::vector<double> signal(static_cast<size_t>(length), 0.0);
    const struct {
        double amplitude;
        int cycles;
        int phase;
    } voices[] = {{1.0, 256, 0}, {0.8, 255, 5000}, {0.8, 257, 11000}, {0.5, 254, 17000}, {0.5, 258, 23000}};
    for (const auto& voice : voices) {
        addSaw(signal, table, voice.cycles, voice.amplitude, cutoff, 28, voice.phase);
    }
    // A quiet octave above, for air.
    addSaw(signal, table, 512, 0.25, cutoff / 2.0, 12, 3000);
    return loopedSample(signal, octave, 0.9, 0);
}

// One cycle of C-5, looped, from the weights of harmonics 1, 2, 3, ...
XmSample singleCycle(const std::vector<double>& weights) {
    constexpr int octave = 5;
    const std::vector<double> table = turnTable(cycleFor(octave));
    std::vector<double> signal(table.size(), 0.0);
    for (size_t h = 1; h <= weights.size(); ++h) {
        addPartial(signal, table, static_cast<int64_t>(h), weights[h - 1]);
    }
    return loopedSample(signal, octave, 0.9, 0);
}

// A 25% pulse, softened above the eighth harmonic.
XmSample pulseSample() {
    std::vector<double> weights;
    for (int h = 1; h <= 14; ++h) {
        weights.push_back(sineOfTurns(h * 0.125) / h / (1.0 + (h / 8.0) * (h / 8.0)));
    }
    return singleCycle(weights);
}

// Nearly a sine.
XmSample fluteSample() { return singleCycle({1.0, 0.22, 0.12, 0.04}); }

// Two saws 13 cents apart and a square an octave below, held at C-5.
XmSample leadSample() {
    constexpr int octave = 5;
    constexpr int cyclesPerLoop = 128;
    const int length = cycleFor(octave) * cyclesPerLoop;
    const std::vector<double> table = turnTable(length);
    std::vector<double> signal(static_cast<size_t>(length), 0.0);
    addSaw(signal, table, 128, 1.0, 10.0, 16);
    addSaw(signal, table, 129, 0.8, 10.0, 16, 1500);
    for (int h = 1; h <= 15; h += 2) {
        addPartial(signal, table, int64_t{64} * h, 0.35 / h);
    }
    return loopedSample(signal, octave, 0.9, 0);
}

// A struck bell at C-5: partials that die away, the high ones first.
XmSample bellSample() {
    std::vector<double> signal(static_cast<size_t>(samplesFor(1.2)));
    const double fundamental = nativeRate / cycleFor(5);
    const struct {
        double ratio, amplitude, halfLife;
    } partials[] = {{1.0, 1.0, 0.30}, {2.0, 0.5, 0.18}, {3.0, 0.25, 0.10}, {4.2, 0.3, 0.06}, {5.4, 0.15, 0.04}};
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / nativeRate;
        double value = 0.0;
        for (const auto& partial : partials) {
            value += partial.amplitude * decay(t, partial.halfLife) * sineOfTurns(partial.ratio * fundamental * t);
        }
        signal[i] = value * (t < 0.002 ? t / 0.002 : 1.0);
    }
    XmSample sample;
    sample.data = toSamples(fadedOut(signal), 0.9);
    sample.relativeNote = relativeNoteFor(5);
    return sample;
}

XmInstrument withVibrato(XmInstrument instrument, uint8_t sweep, uint8_t depth, uint8_t rate) {
    instrument.vibratoType = 0;  // sine: the same on every run
    instrument.vibratoSweep = sweep;
    instrument.vibratoDepth = depth;
    instrument.vibratoRate = rate;
    return instrument;
}

}  // namespace

std::vector<XmInstrument> intern2Instruments() {
    // Envelope ticks are 20 ms at 125 BPM.
    std::vector<XmInstrument> instruments;
    instruments.push_back(kick());
    instruments.push_back(snare());
    instruments.push_back(hat(false));
    instruments.push_back(hat(true));
    instruments.push_back(crash());
    instruments.push_back(
        makeInstrument("soft bass", bassSample(12, 6.0, 3.0, 0.5), {{0, 48}, {3, 64}, {40, 52}}, 2, 0x300));
    instruments.push_back(
        makeInstrument("pluck bass", bassSample(30, 40.0, 4.0, 0.5), {{0, 64}, {10, 50}, {50, 40}}, 2, 0x600));
    instruments.push_back(
        makeInstrument("dream pad", padSample(5.0), {{0, 0}, {30, 64}, {120, 52}}, 2, 0x100));
    instruments.push_back(
        makeInstrument("string pad", padSample(11.0), {{0, 10}, {12, 64}, {80, 56}}, 2, 0x180));
    instruments.push_back(
        makeInstrument("pluck", pulseSample(), {{0, 64}, {3, 36}, {12, 14}, {40, 0}}, -1, 0x800));
    instruments.push_back(withVibrato(
        makeInstrument("flute", fluteSample(), {{0, 0}, {4, 64}, {20, 54}}, 2, 0x300), 60, 6, 12));
    instruments.push_back(withVibrato(
        makeInstrument("saw lead", leadSample(), {{0, 64}, {6, 50}, {30, 46}}, 2, 0x500), 80, 5, 14));
    instruments.push_back(makeInstrument("bell", bellSample(), {{0, 64}, {60, 64}}, -1, 0x200));
    return instruments;
}
