/*
 * Holds the three tables, zero-initialised, and their builders. Each table reads as all zeros
 * until its builder has run, so prepareShow and the benchmarks build the tables before anything
 * reads them.
 */
#include "display/sine_tables.h"

#include <cmath>

std::array<int32_t, waveTableEntries> waveTable{};
std::array<int32_t, sineTableEntries> sineTable{};
std::array<double, sineTableEntries> realSineTable{};

namespace {

// The step constants are these decimals, not exact fractions of a turn.
constexpr double waveStep = 0.02454369260617024;
constexpr double sineStep = 0.0061359232;

}  // namespace

void buildWaveTable() {
    for (int k = 0; k < waveTableEntries; ++k) {
        const double angle = k * waveStep;
        const double product = 160.0 * std::sin(angle);
        waveTable[k] = static_cast<int32_t>(product);  // truncates toward zero
    }
}

void buildSineTable() {
    for (int k = 1; k < sineTableEntries; ++k) {
        const double angle = k * sineStep;
        const double product = 16384.0 * std::sin(angle);
        // Negative products also truncate toward zero, so -0.7 becomes 0 rather than -1.
        sineTable[k] = static_cast<int32_t>(product);
    }
}

void buildRealSineTable() {
    for (int k = 1; k < sineTableEntries; ++k) {
        const double angle = k * sineStep;
        realSineTable[k] = std::sin(angle);
    }
}
