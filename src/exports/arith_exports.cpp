// Exported entry points of the address-arithmetic subsystem: offset addresses and conversion.
#include "rtuaddr.h"

#include "arith/address_conversion.h"
#include "arith/offset_address.h"
#include "exports/abi_edge.h"

#include <cstring>

using namespace rtuaddr;

namespace {

// What a move leaves in the host's buffer: first a copy of the address text, then, when the move
// fits, the moved address written over that copy from its first byte.
void writeMove(char *resultOut, std::string_view text, const OffsetAddress &move) noexcept {
    writeHostText(resultOut, text);
    if (move.reason == Reason::None) {
        writeHostText(resultOut, textView(move.text));
    }
}

} // namespace

extern "C" {

// A null text or a null resultOut gives 0 and writes nothing.
RTUADDR_API int32_t RTUADDR_CALL GetOffsetAddr(const char *text, int32_t dataType, uint32_t count, int32_t isForward,
                                               char *resultOut) noexcept {
    if (text == nullptr || resultOut == nullptr) {
        return 0;
    }
    const std::string_view address(text, std::strlen(text));
    // Only the low 8 bits of the data type count.  The host's own moves never join areas.
    const OffsetAddress move = offsetAddress(address, static_cast<uint8_t>(dataType), count, isForward != 0, false);
    writeMove(resultOut, address, move);
    return move.reason == Reason::None ? 1 : 0;
}

// A null text reads as the empty text, which no row matches.  A null deviceOut or addrValue is
// not written; a null addrValue counts as a previous value of 0.
RTUADDR_API int32_t RTUADDR_CALL GetAddrValue(int32_t textIndex, const char *text, int32_t isWord, char *deviceOut,
                                              int32_t *addrValue) noexcept {
    (void)textIndex;
    const AddressValue reading = addressValue(hostText(text), isWord != 0, addrValue == nullptr ? 0 : *addrValue);
    if (reading.reason != Reason::None) {
        return 0; // nothing written
    }
    if (deviceOut != nullptr) {
        writeHostText(deviceOut, reading.device);
    }
    if (addrValue != nullptr) {
        *addrValue = reading.value;
    }
    return 0;
}

// Null texts read as the empty text, which no row matches.  A null resultOut gives the same
// result as a real buffer would, with nothing written.
RTUADDR_API int32_t RTUADDR_CALL ConvertAddress(const char *fromText, const char *toText, const char *baseText,
                                                char *resultOut, int32_t dataType) noexcept {
    const std::string_view base = hostText(baseText);
    const AddressConversion conversion =
        convertAddress(hostText(fromText), hostText(toText), base, static_cast<uint8_t>(dataType));
    switch (conversion.mismatch) {
    case DeviceMismatch::FromTo:
        return -2;
    case DeviceMismatch::ToBase:
        return -3;
    case DeviceMismatch::None:
        break;
    }
    if (resultOut != nullptr) {
        if (conversion.output == ConversionOutput::MovedAddress) {
            writeMove(resultOut, base, conversion.move);
        } else {
            writeHostText(resultOut, base);
        }
    }
    return 1;
}

} // extern "C"
