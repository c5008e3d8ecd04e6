// The sync command W (effect type 32) of XM modules.
//
// libxmp's XM loader turns effect type 32 into type 0 and keeps its
// parameter, so W 42 would play as arpeggio 0x42. scanXmSyncs therefore
// reads the pattern data itself, records the W parameters of every pattern
// row in channel order and zeroes each W command's type and parameter in the
// module image, which is then what libxmp gets.
//
// The scanner reads only within the given bytes: any input is safe.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

enum class XmScanResult {
    ok,
    empty,               // no bytes at all
    notXm,               // no "Extended Module: " header
    unsupportedVersion,  // only version 1.04 has the layout scanned here
    badHeader,           // channel or pattern count out of range
    badPattern,          // pattern header length or row count out of range
    truncated,           // the header or a pattern reaches past the end
};

// The W parameters of every row, in channel order.
struct XmSyncTable {
    int version = 0;                      // XM version, e.g. 0x0104
    uint32_t channels = 0;
    // Rows of pattern p are [patternFirstRow[p], patternFirstRow[p + 1]).
    std::vector<uint32_t> patternFirstRow;
    // W parameters of row r are syncValues[rowFirstSync[r] .. rowFirstSync[r + 1]).
    std::vector<uint32_t> rowFirstSync;
    std::vector<uint8_t> syncValues;
};

// Fills table from the module image and zeroes every W command in it. On a
// result other than ok the table holds at most the version (for the message
// of an unsupported one) and the image may be partly zeroed.
XmScanResult scanXmSyncs(std::span<uint8_t> module, XmSyncTable& table);

// The W parameters of a row in channel order; empty for a pattern or row the
// table does not hold.
std::span<const uint8_t> xmRowSyncs(const XmSyncTable& table, int pattern, int row);

// Number of patterns the table holds.
inline uint32_t xmPatternCount(const XmSyncTable& table) {
    return table.patternFirstRow.empty() ? 0 : static_cast<uint32_t>(table.patternFirstRow.size() - 1);
}

// What a failed scan means, e.g. "the module is truncated".
const char* xmScanResultText(XmScanResult result);
