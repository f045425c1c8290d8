#include "browser/addr_table.h"

namespace rtuaddr {

namespace {

// The counts of the latest successful length query, 0 at load.  The only mutable state of the
// browser: written by queryBrowserLengths alone, read by the string fill.  The host makes one
// call at a time, so no lock guards them.
struct LastCounts {
    BrowserCounts counts{.fieldCount = 0, .comboCount = 0};
};

LastCounts lastCounts;

} // namespace

LengthQuery queryBrowserLengths(bool isWord, std::string_view deviceName) noexcept {
    return recordLengthQuery(findAddrTable(isWord, deviceName));
}

LengthQuery recordLengthQuery(const AddrTable *table) noexcept {
    constexpr BrowserLengths none{.fieldCount = 0, .comboCount = 0, .firstFieldIndex = 0, .lastFieldIndex = 0};
    if (table == nullptr) {
        return {.outcome = LengthOutcome::NoRecord, .lengths = none};
    }
    if (isUnsupported(*table)) {
        return {.outcome = LengthOutcome::Unsupported, .lengths = none};
    }
    const BrowserLengths lengths = browserLengths(*table);
    lastCounts.counts = {.fieldCount = lengths.fieldCount, .comboCount = lengths.comboCount};
    return {.outcome = LengthOutcome::Found, .lengths = lengths};
}

BrowserCounts lastBrowserCounts() noexcept {
    return lastCounts.counts;
}

} // namespace rtuaddr
