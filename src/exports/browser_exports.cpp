// Exported entry points of the address browser: list lengths, list texts and index.
#include "rtuaddr.h"

#include "browser/addr_index.h"
#include "browser/addr_strings.h"
#include "browser/addr_table.h"
#include "exports/abi_edge.h"

using namespace rtuaddr;

namespace {

// The general path of the index, apart from the export, which reads the common form first.
[[gnu::flatten, gnu::noinline]] BrowserIndex generalIndex(const char *addressText, uint8_t isWord,
                                                          const char *deviceName) noexcept {
    // Record names have at most maxTableNameLength characters: one more tells a longer name apart.
    return browserIndex(hostText(addressText), isWord != 0, hostTextUpTo(deviceName, maxTableNameLength + 1));
}

void writeIndex(const BrowserIndex &index, uint16_t *stationNumber, int32_t *fieldIndex, int32_t *comboIndex) noexcept {
    if (stationNumber != nullptr) {
        *stationNumber = index.stationNumber;
    }
    if (!index.found) {
        return;
    }
    // A position below the first combination wraps; the host reads it as a negative distance.
    if (fieldIndex != nullptr) {
        *fieldIndex = static_cast<int32_t>(index.fieldIndex);
    }
    if (comboIndex != nullptr) {
        *comboIndex = static_cast<int32_t>(index.comboIndex);
    }
}

} // namespace

extern "C" {

RTUADDR_API int32_t RTUADDR_CALL plcAddrTableLenGet(uint8_t isWord, const char *deviceName, int32_t *fieldCount,
                                                    int32_t *comboCount, int32_t *firstFieldIndex,
                                                    int32_t *lastFieldIndex) noexcept {
    if (fieldCount != nullptr) {
        *fieldCount = 0;
    }
    if (comboCount != nullptr) {
        *comboCount = 0;
    }
    const LengthQuery query = queryBrowserLengths(isWord != 0, hostText(deviceName));
    switch (query.outcome) {
    case LengthOutcome::NoRecord:
        return 1;
    case LengthOutcome::Unsupported:
        return -1;
    case LengthOutcome::Found:
        break;
    }
    // The counts are unsigned 32-bit values; the host reads them as its 32-bit integers.
    if (fieldCount != nullptr) {
        *fieldCount = static_cast<int32_t>(query.lengths.fieldCount);
    }
    if (comboCount != nullptr) {
        *comboCount = static_cast<int32_t>(query.lengths.comboCount);
    }
    if (firstFieldIndex != nullptr) {
        *firstFieldIndex = static_cast<int32_t>(query.lengths.firstFieldIndex);
    }
    if (lastFieldIndex != nullptr) {
        *lastFieldIndex = static_cast<int32_t>(query.lengths.lastFieldIndex);
    }
    return 1;
}

RTUADDR_API int32_t RTUADDR_CALL plcAddrTableStrGet(uint8_t isWord, const char *deviceName, char **fieldTexts,
                                                    char **comboTexts) noexcept {
    queryBrowserTexts(isWord != 0, hostText(deviceName), fieldTexts, comboTexts);
    return 1;
}

[[gnu::flatten]] RTUADDR_API int32_t RTUADDR_CALL plcAddrTableIdxGet(const char *addressText, uint8_t isWord,
                                                                     const char *deviceName, int32_t unused4,
                                                                     int32_t unused5, uint16_t *stationNumber,
                                                                     int32_t *fieldIndex,
                                                                     int32_t *comboIndex) noexcept {
    (void)unused4; // the host passes two values that the browser index has no use for
    (void)unused5;
    BrowserIndex index;
    if (!(fastPaths && addressText != nullptr && deviceName != nullptr &&
          commonBrowserIndex(addressText, isWord != 0, deviceName, index))) {
        // Record names have at most maxTableNameLength characters: one more tells a longer name apart.
        index = generalIndex(addressText, isWord, deviceName);
    }
    writeIndex(index, stationNumber, fieldIndex, comboIndex);
    return 1;
}

} // extern "C"
