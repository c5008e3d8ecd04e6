#include "platform/xm_sync.h"

#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view xmSignature = "Extended Module: ";
constexpr size_t versionOffset = 58;
constexpr size_t headerSizeOffset = 60;
constexpr size_t channelsOffset = 68;
constexpr size_t patternsOffset = 70;
constexpr size_t fixedHeaderEnd = 80;  // the fields read here end before the order table
constexpr int supportedVersion = 0x0104;
constexpr uint32_t maxChannels = 32;
constexpr uint32_t maxPatterns = 256;
constexpr uint32_t minPatternHeader = 9;
constexpr uint32_t maxRows = 256;
constexpr uint8_t syncEffect = 32;

// Bits of a packed cell's first byte: which of the five fields follow.
constexpr uint8_t packedCell = 0x80;
constexpr uint8_t hasNote = 0x01;
constexpr uint8_t hasInstrument = 0x02;
constexpr uint8_t hasVolume = 0x04;
constexpr uint8_t hasEffect = 0x08;
constexpr uint8_t hasParameter = 0x10;

uint32_t read16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t read32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Where a cell's effect type and parameter lie, and its length.
struct CellLayout {
    int typeAt = -1;  // offsets within the cell; -1 when the field is absent (then it is 0)
    int parameterAt = -1;
    size_t length = 0;
};

// A packed cell's first byte says which of the five fields follow; any
// other cell has all five.
CellLayout cellLayout(uint8_t first) {
    if ((first & packedCell) == 0) {
        return {3, 4, 5};
    }
    CellLayout cell;
    cell.length = 1;
    for (const uint8_t field : {hasNote, hasInstrument, hasVolume, hasEffect, hasParameter}) {
        if ((first & field) == 0) {
            continue;
        }
        if (field == hasEffect) {
            cell.typeAt = static_cast<int>(cell.length);
        } else if (field == hasParameter) {
            cell.parameterAt = static_cast<int>(cell.length);
        }
        ++cell.length;
    }
    return cell;
}

// The cell at data[at]: a W command in it is recorded and zeroed, and at
// moves past it. False when the end of the data cuts the cell off; a W type
// byte before the cut is zeroed all the same, but not recorded.
bool scanCell(std::span<uint8_t> data, size_t& at, XmSyncTable& table) {
    const CellLayout cell = cellLayout(data[at]);
    const size_t available = data.size() - at;
    const bool isSync = cell.typeAt >= 0 && static_cast<size_t>(cell.typeAt) < available &&
                        data[at + static_cast<size_t>(cell.typeAt)] == syncEffect;
    if (isSync) {
        data[at + static_cast<size_t>(cell.typeAt)] = 0;
    }
    if (cell.length > available) {
        return false;
    }
    if (isSync) {
        uint8_t value = 0;
        if (cell.parameterAt >= 0) {
            value = data[at + static_cast<size_t>(cell.parameterAt)];
            data[at + static_cast<size_t>(cell.parameterAt)] = 0;
        }
        table.syncValues.push_back(value);
    }
    at += cell.length;
    return true;
}

// Walks one pattern's packed cells, rows x channels, never past data's end.
// A cell cut off by the end of the data ends the pattern there; the rows
// after it are empty.
void scanPattern(std::span<uint8_t> data, uint32_t rows, uint32_t channels, XmSyncTable& table) {
    size_t at = 0;
    bool ended = false;
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t channel = 0; channel < channels && !ended; ++channel) {
            ended = at >= data.size() || !scanCell(data, at, table);
        }
        table.rowFirstSync.push_back(static_cast<uint32_t>(table.syncValues.size()));
    }
}

XmScanResult fail(XmScanResult result, XmSyncTable& table) {
    table = XmSyncTable{};
    return result;
}

}  // namespace

XmScanResult scanXmSyncs(std::span<uint8_t> module, XmSyncTable& table) {
    table = XmSyncTable{};
    if (module.empty()) {
        return XmScanResult::empty;
    }
    if (module.size() < xmSignature.size() ||
        std::memcmp(module.data(), xmSignature.data(), xmSignature.size()) != 0) {
        return XmScanResult::notXm;
    }
    if (module.size() < fixedHeaderEnd) {
        return XmScanResult::truncated;
    }
    const int version = static_cast<int>(read16(module, versionOffset));
    if (version != supportedVersion) {
        table.version = version;
        return XmScanResult::unsupportedVersion;
    }
    const uint64_t headerSize = read32(module, headerSizeOffset);
    const uint32_t channels = read16(module, channelsOffset);
    const uint32_t patterns = read16(module, patternsOffset);
    if (channels == 0 || channels > maxChannels || patterns > maxPatterns) {
        return XmScanResult::badHeader;
    }
    table.version = version;
    table.channels = channels;
    table.patternFirstRow.reserve(patterns + 1);
    table.rowFirstSync.push_back(0);
    uint64_t at = headerSizeOffset + headerSize;
    uint32_t totalRows = 0;
    for (uint32_t pattern = 0; pattern < patterns; ++pattern) {
        table.patternFirstRow.push_back(totalRows);
        if (at + minPatternHeader > module.size()) {
            return fail(XmScanResult::truncated, table);
        }
        const uint64_t headerLength = read32(module, at);
        const uint32_t rows = read16(module, at + 5);
        const uint32_t packedSize = read16(module, at + 7);
        if (headerLength < minPatternHeader || rows == 0 || rows > maxRows) {
            return fail(XmScanResult::badPattern, table);
        }
        const uint64_t dataAt = at + headerLength;
        if (dataAt + packedSize > module.size()) {
            return fail(XmScanResult::truncated, table);
        }
        scanPattern(module.subspan(dataAt, packedSize), rows, channels, table);
        totalRows += rows;
        at = dataAt + packedSize;
    }
    table.patternFirstRow.push_back(totalRows);
    return XmScanResult::ok;
}

std::span<const uint8_t> xmRowSyncs(const XmSyncTable& table, int pattern, int row) {
    if (pattern < 0 || row < 0 || static_cast<uint32_t>(pattern) >= xmPatternCount(table)) {
        return {};
    }
    const uint32_t first = table.patternFirstRow[static_cast<size_t>(pattern)];
    const uint32_t end = table.patternFirstRow[static_cast<size_t>(pattern) + 1];
    if (static_cast<uint32_t>(row) >= end - first) {
        return {};
    }
    const uint32_t index = first + static_cast<uint32_t>(row);
    const uint32_t from = table.rowFirstSync[index];
    const uint32_t to = table.rowFirstSync[index + 1];
    return std::span<const uint8_t>(table.syncValues).subspan(from, to - from);
}

const char* xmScanResultText(XmScanResult result) {
    switch (result) {
        case XmScanResult::ok:
            return "no error";
        case XmScanResult::empty:
            return "the file is empty";
        case XmScanResult::notXm:
            return "not an XM module";
        case XmScanResult::unsupportedVersion:
            return "unsupported XM version (only 1.04 is supported)";
        case XmScanResult::badHeader:
            return "the module is corrupt (bad channel or pattern count)";
        case XmScanResult::badPattern:
            return "the module is corrupt (bad pattern header)";
        case XmScanResult::truncated:
            return "the module is truncated";
    }
    return "unknown scan result";
}
