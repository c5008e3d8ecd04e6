// Fuzz target of the XM sync scanner: any input must be scanned without a
// read or write outside it, and a module that scans must come out with every
// W command gone and a consistent row table.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/xm_sync.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkTable(const XmSyncTable& table) {
    const uint32_t patterns = xmPatternCount(table);
    require(!table.patternFirstRow.empty() && table.patternFirstRow.front() == 0);
    for (uint32_t p = 0; p < patterns; ++p) {
        const uint32_t rows = table.patternFirstRow[p + 1] - table.patternFirstRow[p];
        require(rows >= 1 && rows <= 256);
    }
    require(table.rowFirstSync.size() == table.patternFirstRow.back() + size_t{1});
    require(table.rowFirstSync.back() == table.syncValues.size());
    // Every sync value is found through exactly one row.
    size_t found = 0;
    for (int p = -1; p <= static_cast<int>(patterns); ++p) {
        for (int row = -1; row <= 257; ++row) {
            const auto syncs = xmRowSyncs(table, p, row);
            require(syncs.size() <= table.channels);
            found += syncs.size();
        }
    }
    require(found == table.syncValues.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    XmSyncTable table;
    if (scanXmSyncs(image, table) != XmScanResult::ok) {
        return 0;
    }
    checkTable(table);
    // Only effect bytes were zeroed: the layout scans the same, with no W left.
    XmSyncTable again;
    require(scanXmSyncs(image, again) == XmScanResult::ok);
    require(again.patternFirstRow == table.patternFirstRow);
    require(again.syncValues.empty());
    size_t changed = 0;
    for (size_t i = 0; i < size; ++i) {
        if (image[i] != data[i]) {
            require(image[i] == 0);
            ++changed;
        }
    }
    // Every recorded W lost at least its type byte.
    require(changed >= table.syncValues.size());
    return 0;
}
