// Exported entry points of the address-text subsystem: parse, range check and encoding.
#include "rtuaddr.h"

#include "address/address_encoding.h"
#include "address/address_parser.h"
#include "address/common_form.h"
#include "address/range_resolution.h"
#include "exports/abi_edge.h"
#include "text/number_reading.h"
#include "text/separator_scan.h"
#include "text/text_helpers.h"

#include <array>

using namespace rtuaddr;

namespace {

// The general paths of the exports that read the common form first: apart from the exports, so
// that the common form is read by code that needs no more registers than it uses.

[[gnu::flatten, gnu::noinline]] int32_t checkValueRangeGeneral(const char *deviceText, const char *numberText,
                                                               int32_t isWord) noexcept {
    const char *number = numberText == nullptr ? "" : numberText;
    const NumberReading reading = readNumber(number);
    // Only the beginning of the device text is ever compared with a row's prefix.
    const std::string_view device = deviceText == nullptr ? std::string_view{} : devicePrefixOf(deviceText);
    RangeVerdict range;
    checkValueRange<Diagnostics::Verdict>(device,
                                          {
                                              .chars = {number, reading.length},
                                                .reading = reading
    },
                                          isWord != 0, range);
    return range.reason == Reason::None ? 1 : 0;
}

[[gnu::flatten, gnu::noinline]] int32_t addrDataGeneral(char *text, uint8_t defaultLink, uint8_t defaultStation,
                                                        uint8_t dataType, int32_t count, uint8_t *addrData,
                                                        uint8_t *length) noexcept {
    Encoding<Diagnostics::Verdict> encoded;
    encodeHostText(text, defaultLink, defaultStation, dataType, static_cast<uint32_t>(count), encoded);
    if (encoded.reason != Reason::None || addrData == nullptr || length == nullptr) {
        return 0;
    }
    writeAddrData(encoded, dataType != 0, addrData);
    *length = static_cast<uint8_t>(addrDataLength);
    return 1;
}

} // namespace

extern "C" {

[[gnu::flatten]] RTUADDR_API int32_t RTUADDR_CALL ParseAddress(const char *text, int32_t isWord, int32_t defaultStation,
                                                               char *stationOut, char *prefixOut,
                                                               char *numberOut) noexcept {
    if (text == nullptr || stationOut == nullptr) {
        return 0;
    }
    const SeparatorScan scan = scanSeparators(text);
    AddressPieces parsed;
    parsePieces<Diagnostics::Verdict>({text, scan.length}, scan, 0, 0, isWord != 0, defaultStation, parsed);
    // The station text is written before it is judged, so the host sees it also on failure.
    if (parsed.hasStationPart) {
        writeHostText(stationOut, parsed.stationPart);
    } else {
        std::array<char, 12> digits{};
        const std::size_t length = formatSigned(defaultStation, digits);
        writeHostText(stationOut, {digits.data(), length});
    }
    if (failedBeforePrefix(parsed.reason) || parsed.reason == Reason::UnknownDevice) {
        return 0;
    }
    if (prefixOut != nullptr) {
        writeHostText(prefixOut, parsed.prefix);
    }
    if (numberOut == nullptr) {
        return 1; // without a number buffer the length of a word number is not checked
    }
    writeHostText(numberOut, parsed.number);
    return parsed.reason == Reason::None ? 1 : 0;
}

[[gnu::flatten]] RTUADDR_API int32_t RTUADDR_CALL CheckPLCValueRange(const char *deviceText, const char *numberText,
                                                                     int32_t isWord) noexcept {
    // A number of the common form that a row accepts; every other number is left to the walk.
    NumberReading common{};
    if (fastPaths && numberText != nullptr && readCommonNumber<true>(numberText, common) && deviceText != nullptr) {
        const std::size_t row = isWord != 0 ? commonRowOfDevice<true, false>(*deviceText, common, 0).rowIndex
                                            : commonRowOfDevice<false, false>(*deviceText, common, 0).rowIndex;
        if (row != noRow) {
            return 1;
        }
    }
    return checkValueRangeGeneral(deviceText, numberText, isWord);
}

[[gnu::flatten]] RTUADDR_API int32_t RTUADDR_CALL GetAddrData(char *text, uint8_t defaultLink, uint8_t defaultStation,
                                                              uint8_t dataType, int32_t count, uint8_t *addrData,
                                                              uint8_t *length) noexcept {
    if (text == nullptr) {
        return 0;
    }
    // The count is compared as an unsigned number: a negative count is a huge run that never fits.
    if (fastPaths && addrData != nullptr && length != nullptr &&
        encodeCommonHostText(text, defaultLink, defaultStation, dataType, static_cast<uint32_t>(count), addrData)) {
        *length = static_cast<uint8_t>(addrDataLength);
        return 1;
    }
    return addrDataGeneral(text, defaultLink, defaultStation, dataType, count, addrData, length);
}

} // extern "C"
