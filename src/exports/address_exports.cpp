// Exported entry points of the address-text subsystem: parse, range check and encoding.
#include "rtuaddr.h"

#include "address/address_encoding.h"
#include "address/address_parser.h"
#include "address/range_resolution.h"
#include "exports/abi_edge.h"

#include <cstring>

using namespace rtuaddr;

extern "C" {

RTUADDR_API int32_t RTUADDR_CALL ParseAddress(const char *text, int32_t isWord, int32_t defaultStation,
                                              char *stationOut, char *prefixOut, char *numberOut) noexcept {
    if (text == nullptr || stationOut == nullptr) {
        return 0;
    }
    const ParsedAddress parsed = parseAddress(text, isWord != 0, defaultStation);
    // The station text is written before it is judged, so the host sees it also on failure.
    writeHostText(stationOut, stationView(parsed.station));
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

RTUADDR_API int32_t RTUADDR_CALL CheckPLCValueRange(const char *deviceText, const char *numberText,
                                                    int32_t isWord) noexcept {
    return checkValueRange(hostText(deviceText), hostText(numberText), isWord != 0) == Reason::None ? 1 : 0;
}

RTUADDR_API int32_t RTUADDR_CALL GetAddrData(char *text, uint8_t defaultLink, uint8_t defaultStation, uint8_t dataType,
                                             int32_t count, uint8_t *addrData, uint8_t *length) noexcept {
    if (text == nullptr) {
        return 0;
    }
    // The count is compared as an unsigned number: a negative count is a huge run that never fits.
    const EncodedAddress encoded =
        encodeAddress({text, std::strlen(text)}, defaultLink, defaultStation, dataType, static_cast<uint32_t>(count));
    if (encoded.reason != Reason::None || addrData == nullptr || length == nullptr) {
        return 0;
    }
    std::memcpy(addrData, encoded.bytes.data(), encoded.bytes.size());
    *length = static_cast<uint8_t>(addrDataLength);
    return 1;
}

} // extern "C"
