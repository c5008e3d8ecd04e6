// The XM sync scanner: W commands per row in channel order, zeroed in the
// image; malformed modules refused; reads bounded by each pattern's data.
#include "platform/xm_sync.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_modules.h"

namespace {

constexpr size_t firstPatternAt = 60 + 276;  // the writer's header size is 276

std::vector<uint8_t> rowSyncs(const XmSyncTable& table, int pattern, int row) {
    const auto syncs = xmRowSyncs(table, pattern, row);
    return {syncs.begin(), syncs.end()};
}

// Two patterns with W commands in several channels, next to notes and
// other effects.
XmModule syncModule(bool packCells) {
    XmModule module = testModule(3, {0, 1, 0}, 2, 8);
    module.packCells = packCells;
    XmPattern& first = module.patterns[0];
    xmCellAt(first, 0, 0) = {.note = 49, .instrument = 1, .volume = 0, .effect = xmEffectSync, .parameter = 0x42};
    xmCellAt(first, 0, 2) = syncCell(0x07);
    xmCellAt(first, 3, 1) = syncCell(0x00);
    xmCellAt(first, 5, 1) = {.note = 52, .instrument = 1, .volume = xmVolume(40), .effect = 0xA, .parameter = 0x0F};
    xmCellAt(module.patterns[1], 7, 2) = syncCell(0xFF);
    return module;
}

// The same module with every W command replaced by effect 0, parameter 0.
XmModule withoutSyncs(XmModule module) {
    for (XmPattern& pattern : module.patterns) {
        for (XmCell& cell : pattern.cells) {
            if (cell.effect == xmEffectSync) {
                cell.effect = 0;
                cell.parameter = 0;
            }
        }
    }
    return module;
}

TEST(XmSyncScan, RecordsEveryRowsSyncsInChannelOrderForPackedAndPlainCells) {
    for (const bool packCells : {true, false}) {
        SCOPED_TRACE(packCells ? "packed cells" : "plain cells");
        std::vector<uint8_t> image = moduleBytes(syncModule(packCells));
        XmSyncTable table;
        ASSERT_EQ(scanXmSyncs(image, table), XmScanResult::ok);
        EXPECT_EQ(table.channels, 3u);
        EXPECT_EQ(xmPatternCount(table), 2u);
        EXPECT_EQ(rowSyncs(table, 0, 0), (std::vector<uint8_t>{0x42, 0x07}));
        EXPECT_EQ(rowSyncs(table, 0, 3), (std::vector<uint8_t>{0x00}));
        EXPECT_EQ(rowSyncs(table, 1, 7), (std::vector<uint8_t>{0xFF}));
        for (const int row : {1, 2, 4, 5, 6, 7}) {
            EXPECT_TRUE(rowSyncs(table, 0, row).empty()) << "row " << row;
        }
        EXPECT_EQ(table.syncValues.size(), 4u);
    }
}

TEST(XmSyncScan, ZeroesExactlyTheSyncCommandsTypeAndParameter) {
    // Plain cells keep their layout when W becomes effect 0, so the scanned
    // image equals the module written without W commands, byte for byte.
    std::vector<uint8_t> image = moduleBytes(syncModule(false));
    XmSyncTable table;
    ASSERT_EQ(scanXmSyncs(image, table), XmScanResult::ok);
    EXPECT_EQ(image, moduleBytes(withoutSyncs(syncModule(false))));

    // Packed: what is left scans the same, with no W command.
    std::vector<uint8_t> packed = moduleBytes(syncModule(true));
    ASSERT_EQ(scanXmSyncs(packed, table), XmScanResult::ok);
    XmSyncTable again;
    ASSERT_EQ(scanXmSyncs(packed, again), XmScanResult::ok);
    EXPECT_TRUE(again.syncValues.empty());
    EXPECT_EQ(again.patternFirstRow, table.patternFirstRow);
}

TEST(XmSyncScan, LooksUpNothingOutsideTheTable) {
    std::vector<uint8_t> image = moduleBytes(syncModule(true));
    XmSyncTable table;
    ASSERT_EQ(scanXmSyncs(image, table), XmScanResult::ok);
    EXPECT_TRUE(xmRowSyncs(table, -1, 0).empty());
    EXPECT_TRUE(xmRowSyncs(table, 2, 0).empty());  // libxmp's extra empty pattern
    EXPECT_TRUE(xmRowSyncs(table, 0, -1).empty());
    EXPECT_TRUE(xmRowSyncs(table, 0, 8).empty());
    EXPECT_TRUE(xmRowSyncs(XmSyncTable{}, 0, 0).empty());
}

void put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

TEST(XmSyncScan, RefusesWhatItCannotWalk) {
    const std::vector<uint8_t> valid = moduleBytes(syncModule(true));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        XmScanResult result;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, XmScanResult::empty});
    cases.push_back({"text", std::vector<uint8_t>(100, 'x'), XmScanResult::notXm});
    cases.push_back({"signature cut", std::vector<uint8_t>(valid.begin(), valid.begin() + 10), XmScanResult::notXm});
    cases.push_back({"header cut", std::vector<uint8_t>(valid.begin(), valid.begin() + 70), XmScanResult::truncated});
    cases.push_back({"pattern header cut", std::vector<uint8_t>(valid.begin(), valid.begin() + firstPatternAt + 5),
                     XmScanResult::truncated});
    cases.push_back({"pattern data cut", std::vector<uint8_t>(valid.begin(), valid.begin() + firstPatternAt + 12),
                     XmScanResult::truncated});
    const auto mutated = [&](const char* name, size_t at, uint32_t value, XmScanResult result) {
        std::vector<uint8_t> bytes = valid;
        put16(bytes, at, value);
        cases.push_back({name, bytes, result});
    };
    mutated("version 1.03", 58, 0x0103, XmScanResult::unsupportedVersion);
    mutated("no channels", 68, 0, XmScanResult::badHeader);
    mutated("33 channels", 68, 33, XmScanResult::badHeader);
    mutated("257 patterns", 70, 257, XmScanResult::badHeader);
    mutated("pattern of 0 rows", firstPatternAt + 5, 0, XmScanResult::badPattern);
    mutated("pattern of 257 rows", firstPatternAt + 5, 257, XmScanResult::badPattern);
    mutated("pattern header of 8 bytes", firstPatternAt, 8, XmScanResult::badPattern);
    mutated("pattern data past the end", firstPatternAt + 7, 0xFFFF, XmScanResult::truncated);
    mutated("header size past the end", 60, 0xFFFF, XmScanResult::truncated);
    for (Case& test : cases) {
        XmSyncTable table;
        EXPECT_EQ(scanXmSyncs(test.bytes, table), test.result) << test.name;
        EXPECT_TRUE(table.syncValues.empty()) << test.name;
        EXPECT_EQ(xmPatternCount(table), 0u) << test.name;
    }
}

TEST(XmSyncScan, StopsAPatternAtACellCutOffByItsPackedSize) {
    // One channel, plain cells: row 0 holds W 11, row 1 W 22. The pattern's
    // data is cut one byte short, inside row 1's cell, and the file ends
    // there too: row 0's W counts, row 1's cell is incomplete and only loses
    // its W type byte.
    XmModule module = testModule(1, {0}, 1, 2);
    module.instruments.clear();
    module.packCells = false;
    xmCellAt(module.patterns[0], 0, 0) = syncCell(0x11);
    xmCellAt(module.patterns[0], 1, 0) = syncCell(0x22);
    std::vector<uint8_t> image = moduleBytes(module);
    const size_t dataAt = firstPatternAt + 9;
    ASSERT_EQ(image.size(), dataAt + 10);
    image.pop_back();
    put16(image, firstPatternAt + 7, 9);
    XmSyncTable table;
    ASSERT_EQ(scanXmSyncs(image, table), XmScanResult::ok);
    EXPECT_EQ(rowSyncs(table, 0, 0), (std::vector<uint8_t>{0x11}));
    EXPECT_TRUE(rowSyncs(table, 0, 1).empty());
    EXPECT_EQ(image[dataAt + 3], 0);  // row 0's type and parameter
    EXPECT_EQ(image[dataAt + 4], 0);
    EXPECT_EQ(image[dataAt + 5 + 3], 0);  // row 1's type byte
}

TEST(XmSyncScan, ReadsPatternDataOfSizeZeroAsEmptyRows) {
    XmModule module = testModule(2, {0, 1}, 2, 4);
    xmCellAt(module.patterns[1], 2, 1) = syncCell(0x42);
    std::vector<uint8_t> image = moduleBytes(module);
    const size_t sizeAt = firstPatternAt + 7;
    const size_t size = image[sizeAt] | (image[sizeAt + 1] << 8);
    image.erase(image.begin() + static_cast<std::ptrdiff_t>(firstPatternAt + 9),
                image.begin() + static_cast<std::ptrdiff_t>(firstPatternAt + 9 + size));
    put16(image, sizeAt, 0);
    XmSyncTable table;
    ASSERT_EQ(scanXmSyncs(image, table), XmScanResult::ok);
    EXPECT_EQ(table.patternFirstRow, (std::vector<uint32_t>{0, 4, 8}));
    EXPECT_EQ(rowSyncs(table, 1, 2), (std::vector<uint8_t>{0x42}));
    EXPECT_EQ(table.syncValues.size(), 1u);
}

}  // namespace
