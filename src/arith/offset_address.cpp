#include "arith/offset_address.h"

#include "address/address_encoding.h"
#include "text/text_helpers.h"
#include "catalogue/device_ranges.h"

#include <span>

namespace rtuaddr {

namespace {

// The host's own moves take their station from station 1 when the text has no station part.
constexpr std::int32_t moveDefaultStation = 1;

// Appends piece to a result text when it fits with the NUL; false (text untouched) when not.
bool appendPiece(AddressText &text, std::string_view piece) noexcept {
    if (piece.size() >= text.chars.size() - text.length) {
        return false;
    }
    for (const char c : piece) {
        text.chars[text.length++] = c;
    }
    text.chars[text.length] = '\0';
    return true;
}

// Appends value in the radix, written straight into the text; false (text untouched) when it
// does not fit with the NUL.
bool appendNumber(AddressText &text, std::uint64_t value, std::uint32_t radix) noexcept {
    const std::span<char> room = std::span<char>(text.chars).subspan(text.length, text.chars.size() - text.length - 1);
    const std::size_t length = formatUnsigned(value, radix, room);
    if (length == 0) {
        return false;
    }
    text.length += length;
    text.chars[text.length] = '\0';
    return true;
}

struct MovedParts {
    Reason reason;
    std::uint64_t wordPart;
    std::uint64_t bitPart;
};

// Forward move.  A register bit that passes the last bit of its register carries whole
// registers into the register number; a coil or input never carries.
MovedParts moveForward(const RangeBounds &b, std::uint64_t wordPart, std::uint64_t bitPart, std::uint64_t n,
                       std::uint8_t span, bool isWord, bool registerBit) noexcept {
    if (isWord) {
        if (n > b.wordMax - wordPart) {
            return {.reason = Reason::MovePastEnd, .wordPart = wordPart, .bitPart = bitPart};
        }
        return {.reason = Reason::None, .wordPart = wordPart + n, .bitPart = bitPart};
    }
    if (n <= b.bitMax - bitPart) {
        return {.reason = Reason::None, .wordPart = wordPart, .bitPart = bitPart + n};
    }
    if (!registerBit) {
        return {.reason = Reason::MovePastEnd, .wordPart = wordPart, .bitPart = bitPart};
    }
    const std::uint64_t total = bitPart + n;
    const std::uint64_t carry = total / span;
    if (carry > b.wordMax - wordPart) {
        return {.reason = Reason::MovePastEnd, .wordPart = wordPart, .bitPart = bitPart};
    }
    return {.reason = Reason::None, .wordPart = wordPart + carry, .bitPart = total % span};
}

// Backward move.  A register bit that passes bit 0 borrows whole registers from the register
// number, counting the bits of a register from 0 to span - 1.
MovedParts moveBackward(const RangeBounds &b, std::uint64_t wordPart, std::uint64_t bitPart, std::uint64_t n,
                        std::uint8_t span, bool isWord, bool registerBit) noexcept {
    if (isWord) {
        if (n > wordPart - b.wordMin) {
            return {.reason = Reason::MovePastStart, .wordPart = wordPart, .bitPart = bitPart};
        }
        return {.reason = Reason::None, .wordPart = wordPart - n, .bitPart = bitPart};
    }
    if (n <= bitPart - b.bitMin) {
        return {.reason = Reason::None, .wordPart = wordPart, .bitPart = bitPart - n};
    }
    if (!registerBit) {
        return {.reason = Reason::MovePastStart, .wordPart = wordPart, .bitPart = bitPart};
    }
    // n > bitPart here, so the subtraction stays positive.
    const std::uint64_t borrow = (n - bitPart + span - 1) / span;
    if (borrow > wordPart - b.wordMin) {
        return {.reason = Reason::MovePastStart, .wordPart = wordPart, .bitPart = bitPart};
    }
    return {.reason = Reason::None, .wordPart = wordPart - borrow, .bitPart = (bitPart + span - (n % span)) % span};
}

// The result text: station part (under the "@" rule), device prefix, moved number.  Each piece
// is appended only while all before it fitted.
bool writeResult(OffsetAddress &result, std::string_view text, const DeviceRange &row, bool registerBit) noexcept {
    AddressText &out = result.text;
    out = AddressText{.chars = {}, .length = 0};
    // The first "@" of the whole text decides, also when it stands in the link part: 1@2#W40001
    // gives 1@W40002 with the parser's default station text.
    if (findChar(text, '@', 0) >= 1 &&
        !(appendPiece(out, stationView(result.parsed.station)) && appendPiece(out, "@"))) {
        return false;
    }
    if (!appendPiece(out, result.parsed.prefix)) {
        return false;
    }
    if (result.isWord) {
        return appendNumber(out, result.wordPart, row.radix);
    }
    if (registerBit) {
        return appendNumber(out, result.wordPart, row.radix) && appendPiece(out, ".") &&
               appendNumber(out, result.bitPart, row.radix);
    }
    return appendNumber(out, result.bitPart, row.radix);
}

// Marks result as refused at stage.  The refusals change the one record in place, so that every
// return of the move hands back the same object.
void refuse(OffsetAddress &result, OffsetStage stage, Reason reason) noexcept {
    result.stage = stage;
    result.reason = reason;
}

} // namespace

void offsetAddressInto(std::string_view text, std::uint8_t dataType, std::uint32_t count, bool isForward,
                       bool joinAdjacentAreas, OffsetAddress &result) noexcept {
    result.isWord = dataType != 0;

    if (count == 0) {
        refuse(result, OffsetStage::Input, Reason::ZeroCount);
        return;
    }
    if (text.empty()) {
        refuse(result, OffsetStage::Input, Reason::EmptyText);
        return;
    }
    if (text.size() > maxOffsetTextLength) {
        refuse(result, OffsetStage::Input, Reason::TextTooLong);
        return;
    }

    parseAddressInto(text, result.isWord, moveDefaultStation, result.parsed);
    if (result.parsed.reason != Reason::None) {
        refuse(result, OffsetStage::Parse, result.parsed.reason);
        return;
    }

    resolveRangeInto(result.parsed.prefix, result.parsed.number, result.isWord,
                     RangeOptions{.joinAdjacentAreas = joinAdjacentAreas, .wordCount = 0}, result.range);
    if (result.range.reason != Reason::None) {
        refuse(result, OffsetStage::Range, result.range.reason);
        return;
    }

    const DeviceRange &row = rangeTable(result.isWord)[result.range.rowIndex];
    const bool registerBit = isRegisterBitRow(result.isWord, result.range.rowIndex);
    // The span comes from the accepting row's own bit bounds, never from joined ones.
    result.bitSpan = bitSpan(row);
    // A conversion measures its distance in registers or bits, so it moves by the bare count.
    result.scaledCount = result.isWord && !joinAdjacentAreas
                             ? static_cast<std::uint64_t>(count) * wordsPerItem(dataType)
                             : static_cast<std::uint64_t>(count);

    const MovedParts moved = isForward ? moveForward(result.range.bounds, result.range.wordPart, result.range.bitPart,
                                                     result.scaledCount, result.bitSpan, result.isWord, registerBit)
                                       : moveBackward(result.range.bounds, result.range.wordPart, result.range.bitPart,
                                                      result.scaledCount, result.bitSpan, result.isWord, registerBit);
    if (moved.reason != Reason::None) {
        refuse(result, OffsetStage::Move, moved.reason);
        return;
    }
    // Within the row's bounds, so both parts fit 16 bits.
    result.wordPart = static_cast<std::uint32_t>(moved.wordPart);
    result.bitPart = static_cast<std::uint32_t>(moved.bitPart);

    // Cannot refuse with the device-range tables: a result has 24 characters at most.
    if (!writeResult(result, text, row, registerBit)) {
        refuse(result, OffsetStage::Move, Reason::TextTooLong);
        return;
    }
    result.stage = OffsetStage::Written;
    result.reason = Reason::None;
}

} // namespace rtuaddr
