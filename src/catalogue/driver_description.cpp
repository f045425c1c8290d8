// The two driver-description answers that do more than hand over a constant: the device list
// text, and the check of an advanced property value.
#include "catalogue/driver_description.h"

#include "catalogue/device_ranges.h"
#include "text/text_helpers.h"

namespace rtuaddr {

// Quad-word support is only claimed because the encoder gives an item of data type 6 four
// registers.
static_assert(quadWordSupport == 1 && wordsPerItem(6) == 4);

std::int32_t writeDeviceList(bool isWord, std::span<char> out) noexcept {
    if (out.size() < deviceListCapacity(isWord)) {
        return 0;
    }
    std::size_t at = 0;
    std::int32_t count = 0;
    for (const auto name : deviceNames(isWord)) {
        for (const char c : name) {
            out[at++] = c;
        }
        out[at++] = deviceListSeparator;
        ++count;
    }
    out[at] = '\0';
    return count;
}

namespace {

// One number of a comma list: [begin, end) in the value; end is the comma that was overwritten,
// or the end of the value.
struct Piece {
    std::size_t begin;
    std::size_t end;
};

// Takes the number that starts at or after from: skips commas, runs up to the next comma or the
// end, and overwrites that comma with a NUL.  False when only commas are left.
bool takePiece(std::span<char> value, std::size_t from, Piece &piece) noexcept {
    while (from < value.size() && value[from] == ',') {
        ++from;
    }
    if (from >= value.size()) {
        return false;
    }
    std::size_t end = from;
    while (end < value.size() && value[end] != ',') {
        ++end;
    }
    if (end < value.size()) {
        value[end] = '\0';
    }
    piece = {.begin = from, .end = end};
    return true;
}

} // namespace

AdvPropCheck checkAdvPropValue(std::int32_t propKind, std::span<char> value) noexcept {
    AdvPropCheck check{.reason = AdvPropReason::None,
                       .examined = false,
                       .errorIndex = 0,
                       .pieceIndex = 0,
                       .pieceLength = 0,
                       .pieceValue = 0,
                       .pieceSaturated = false,
                       .piecesTaken = 0};
    if (!isExaminedPropKind(propKind)) {
        return check;
    }
    check.examined = true;

    // Every character is judged before anything is written, so a malformed value stays intact.
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ',') {
            if (i == 0 || i + 1 == value.size()) {
                check.reason = AdvPropReason::CommaAtEdge;
                check.errorIndex = i;
                return check;
            }
        } else if (!isDecimalDigit(c)) {
            check.reason = AdvPropReason::NotDecimalDigit;
            check.errorIndex = i;
            return check;
        }
    }

    // The number behind is split off before the current one is judged.  Each number is judged
    // by the whole value of its digits, so a long run never wraps into 0..256.
    Piece current{};
    bool haveCurrent = takePiece(value, 0, current);
    check.piecesTaken = haveCurrent ? 1 : 0;
    for (std::size_t index = 0; haveCurrent; ++index) {
        const std::string_view digits(value.data() + current.begin, current.end - current.begin);
        const DecimalReading reading = readDecimal(digits);
        Piece next{};
        haveCurrent = current.end < value.size() && takePiece(value, current.end + 1, next);
        if (haveCurrent) {
            ++check.piecesTaken;
        }
        if (reading.saturated || reading.magnitude > advPropPieceMax) {
            check.reason = AdvPropReason::PieceAboveLimit;
            check.errorIndex = current.begin;
            check.pieceIndex = index;
            check.pieceLength = digits.size();
            check.pieceValue = reading.magnitude;
            check.pieceSaturated = reading.saturated;
            return check;
        }
        current = next;
    }
    return check;
}

} // namespace rtuaddr
