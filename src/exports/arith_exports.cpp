// Exported entry points of the address-arithmetic subsystem: offset addresses and conversion.
#include "rtuaddr.h"

#include "arith/address_conversion.h"
#include "arith/offset_address.h"
#include "exports/abi_edge.h"
#include "text/separator_scan.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

using namespace rtuaddr;

namespace {

// The host's NUL-terminated text and its scan; a null pointer reads as the empty text.
ScannedText hostScannedText(const char *text) noexcept {
    const char *chars = text == nullptr ? "" : text;
    ScannedText scanned{.text = {}, .scan = scanSeparators(chars)};
    scanned.text = {chars, scanned.scan.length};
    return scanned;
}

// What a move leaves in the host's buffer: a copy of the text with its NUL, and, when the move
// fits, the moved text written over that copy from its first byte.  Of the copy only what stands
// behind the moved text's NUL survives, so only that part is copied.  A buffer that shares bytes
// with the text receives the same bytes as a buffer of its own would: the copy and the moved
// text are put together apart and moved in at once (a moved text is at most
// maxOffsetTextLength characters long, so both fit a work area).
void writeMoveResult(char *resultOut, std::string_view text, bool writesStation,
                     const Move<Diagnostics::Verdict> &move) noexcept {
    if (move.reason != Reason::None) {
        writeHostText(resultOut, text);
        return;
    }
    const std::size_t size = text.size();
    if (sharesBytes(resultOut, addressTextCapacity, text.data(), size + 1)) {
        std::array<char, addressTextCapacity> whole{};
        std::memcpy(whole.data(), text.data(), size + 1);
        const std::size_t length = writeMovedText(whole.data(), writesStation, move);
        std::memmove(resultOut, whole.data(), std::max(length, size) + 1);
        return;
    }
    const std::size_t length = writeMovedText(resultOut, writesStation, move);
    if (size > length) {
        std::memcpy(resultOut + length + 1, text.data() + length + 1, size - length);
    }
}

// The general paths of the exports that read the common form first: apart from the exports, so
// that the common form is read by code that needs no more registers than it uses.

[[gnu::flatten, gnu::noinline]] int32_t offsetGeneral(const char *text, int32_t dataType, uint32_t count,
                                                      int32_t isForward, char *resultOut) noexcept {
    const ScannedText address = hostScannedText(text);
    // Only the low 8 bits of the data type count.  The host's own moves never join areas.
    Move<Diagnostics::Verdict> move;
    moveScanned(address.text, address.scan, static_cast<uint8_t>(dataType), count, isForward != 0, false, move);
    writeMoveResult(resultOut, address.text, writesStationPart(address.scan), move);
    return move.reason == Reason::None ? 1 : 0;
}

[[gnu::flatten, gnu::noinline]] int32_t convertGeneral(const char *fromText, const char *toText, const char *baseText,
                                                       char *resultOut, int32_t dataType) noexcept {
    const ScannedText base = hostScannedText(baseText);
    Conversion<Diagnostics::Verdict> conversion;
    convertScanned(hostScannedText(fromText), hostScannedText(toText), base, static_cast<uint8_t>(dataType),
                   conversion);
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
            writeMoveResult(resultOut, base.text, writesStationPart(base.scan), conversion.move);
        } else {
            writeHostText(resultOut, base.text); // distance 0, or a move that does not fit
        }
    }
    return 1;
}

} // namespace

extern "C" {

// A null text or a null resultOut gives 0 and writes nothing.
[[gnu::flatten]] RTUADDR_API int32_t RTUADDR_CALL GetOffsetAddr(const char *text, int32_t dataType, uint32_t count,
                                                                int32_t isForward, char *resultOut) noexcept {
    if (text == nullptr || resultOut == nullptr) {
        return 0;
    }
    if (fastPaths) {
        CommonMove common;
        if (moveCommonForm(text, static_cast<uint8_t>(dataType), count, isForward != 0, common)) {
            writeMoveResult(resultOut, {text, common.length}, common.writesStation, common.move);
            return 1;
        }
    }
    return offsetGeneral(text, dataType, count, isForward, resultOut);
}

// A null text reads as the empty text, which no row matches.  A null deviceOut or addrValue is
// not written; a null addrValue counts as a previous value of 0.
[[gnu::flatten]] RTUADDR_API int32_t RTUADDR_CALL GetAddrValue(int32_t textIndex, const char *text, int32_t isWord,
                                                               char *deviceOut, int32_t *addrValue) noexcept {
    (void)textIndex;
    const AddressValue reading =
        addressValue(hostScannedText(text), isWord != 0, addrValue == nullptr ? 0 : *addrValue);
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
[[gnu::flatten]] RTUADDR_API int32_t RTUADDR_CALL ConvertAddress(const char *fromText, const char *toText,
                                                                 const char *baseText, char *resultOut,
                                                                 int32_t dataType) noexcept {
    if (fastPaths && fromText != nullptr && toText != nullptr && baseText != nullptr) {
        CommonConversion common;
        if (convertCommonForm(fromText, toText, baseText, static_cast<uint8_t>(dataType), common)) {
            if (resultOut != nullptr) {
                if (common.output == ConversionOutput::MovedAddress) {
                    writeMoveResult(resultOut, {baseText, common.baseLength}, common.writesStation, common.move);
                } else {
                    writeHostText(resultOut, {baseText, common.baseLength});
                }
            }
            return 1;
        }
    }
    return convertGeneral(fromText, toText, baseText, resultOut, dataType);
}

} // extern "C"
