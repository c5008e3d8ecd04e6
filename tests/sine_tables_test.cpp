// The three sine tables, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "display/sine_tables.h"

namespace {

// The same formulas worked out in long double, which shares no rounding with
// the builders' double arithmetic. An integer entry must be the product's
// integer part, truncated toward zero; where the product lies so close to an
// integer that double rounding may carry it across, either side is allowed
// (the telling values pin those). A double entry must be the long double
// sine rounded to one of its two neighbouring doubles.
int32_t truncatedLow(long double product, long double margin) {
    return static_cast<int32_t>(std::trunc(product - margin));
}
int32_t truncatedHigh(long double product, long double margin) {
    return static_cast<int32_t>(std::trunc(product + margin));
}

TEST(SineTables, EveryEntryIsTheTruncatedSineWorkedOutInLongDouble) {
    buildWaveTable();
    buildSineTable();
    buildRealSineTable();
    for (int k = 0; k < waveTableEntries; ++k) {
        const long double product = 160.0L * std::sin(static_cast<long double>(k * 0.02454369260617024));
        EXPECT_GE(waveTable[k], truncatedLow(product, 1e-12L)) << "waveTable " << k;
        EXPECT_LE(waveTable[k], truncatedHigh(product, 1e-12L)) << "waveTable " << k;
    }
    // Entry 0 included: the builders never write it, and it must still read
    // as the sine of 0 (not, say, a copy of entry 1024, one turn on).
    for (int k = 0; k < sineTableEntries; ++k) {
        const long double sine = std::sin(static_cast<long double>(k * 0.0061359232));
        EXPECT_GE(sineTable[k], truncatedLow(16384.0L * sine, 1e-10L)) << "sineTable " << k;
        EXPECT_LE(sineTable[k], truncatedHigh(16384.0L * sine, 1e-10L)) << "sineTable " << k;
        const double real = realSineTable[k];
        EXPECT_GE(sine, static_cast<long double>(std::nextafter(real, -2.0))) << "realSineTable " << k;
        EXPECT_LE(sine, static_cast<long double>(std::nextafter(real, 2.0))) << "realSineTable " << k;
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(realSineTable[0]), 0u) << "entry 0 is +0.0";
}

TEST(SineTables, TellingValues) {
    buildWaveTable();
    buildSineTable();
    buildRealSineTable();
    const struct {
        int k, wave;
    } waves[] = {{0, 0},    {1, 3},   {2, 7},   {3, 11},    {32, 113}, {63, 159},
                 {64, 160}, {65, 159}, {127, 3}, {128, 0}, {192, -160}, {255, -3}};
    for (const auto& row : waves) {
        EXPECT_EQ(waveTable[row.k], row.wave) << "waveTable " << row.k;
    }
    const struct {
        int k;
        int32_t sine;
        double real;
    } sines[] = {
        {1, 100, 0.006135884697610998},      {2, 201, 0.012271538382627498},
        {3, 301, 0.018406730051152495},      {64, 6269, 0.382683435230295},
        {128, 11585, 0.7071067855724138},    {192, 15136, 0.9238795360717074},
        {255, 16383, 0.99998117535842},      {256, 16383, 0.9999999999999999},
        {511, 100, 0.006135859887871391},    {512, 0, -2.4810206655449663e-08},
        {513, -100, -0.0061359095073506105}, {768, -16383, -0.9999999999999993},
        {1023, -100, -0.0061358350781313305}, {1024, 0, 4.9620413310899314e-08},
        {1280, 16383, 0.9999999999999981},
    };
    for (const auto& row : sines) {
        EXPECT_EQ(sineTable[row.k], row.sine) << "sineTable " << row.k;
        // Bit-exact: the double must be the very same value.
        EXPECT_EQ(realSineTable[row.k], row.real) << "realSineTable " << row.k;
    }
    for (int k : {257, 1279}) {
        EXPECT_EQ(sineTable[k], 16383) << k;
    }
    for (int k : {767, 769}) {
        EXPECT_EQ(sineTable[k], -16383) << k;
    }
}

TEST(SineTables, RangesPeaksAndSymmetries) {
    buildWaveTable();
    buildSineTable();
    for (int k = 0; k < waveTableEntries; ++k) {
        EXPECT_GE(waveTable[k], -160);
        EXPECT_LE(waveTable[k], 160);
        EXPECT_EQ(std::abs(waveTable[k]) == 160, k == 64 || k == 192) << k;
    }
    EXPECT_EQ(*std::max_element(sineTable.begin(), sineTable.end()), 16383);
    EXPECT_EQ(*std::min_element(sineTable.begin(), sineTable.end()), -16383);
    for (int k = 0; k <= 256; ++k) {
        EXPECT_EQ(sineTable[k], sineTable[k + 1024]) << k;
    }
    for (int k = 1; k <= 256; ++k) {
        EXPECT_EQ(sineTable[256 - k], sineTable[256 + k]) << k;
    }
}

// Part two builds sineTable again while the show runs: a rebuild writes
// every entry afresh, whatever the table held, and gives the same values.
TEST(SineTables, RebuildingOverChangedEntriesRestoresEveryOne) {
    buildSineTable();
    buildRealSineTable();
    buildWaveTable();
    const std::array<int32_t, sineTableEntries> sines = sineTable;
    const std::array<double, sineTableEntries> reals = realSineTable;
    const std::array<int32_t, waveTableEntries> waves = waveTable;
    // Entry 0 of the 1024-step tables is the builders' to leave alone.
    std::fill(sineTable.begin() + 1, sineTable.end(), 0x5A5A5A5A);
    std::fill(realSineTable.begin() + 1, realSineTable.end(), -0.0);
    waveTable.fill(-7777);
    buildSineTable();
    buildRealSineTable();
    buildWaveTable();
    EXPECT_EQ(sineTable, sines);
    // Bit for bit: a -0.0 for a 0.0 would be a different table.
    const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
    EXPECT_TRUE(std::ranges::equal(realSineTable, reals, {}, bits, bits));
    EXPECT_EQ(waveTable, waves);
}

}  // namespace
