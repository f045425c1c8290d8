#include "arith/offset_address.h"

#include "address/address_encoding.h"
#include "address/text_helpers.h"
#include "catalogue/device_ranges.h"

#include <span>

namespace rtuaddr {

namespace {

// The host's own moves take their station from station 1 when the text has no station part.
constexpr std::int32_t moveDefaultStation = 1;

// Appends pieces to a result text, refusing any piece that would not fit with the NUL.
struct TextBuilder {
    AddressText &out;
    bool fits = true;

    void append(std::string_view piece) noexcept {
        if (!fits || piece.size() >= out.chars.size() - out.length) {
            fits = false;
            return;
        }
        for (const char c : piece) {
            out.chars[out.length++] = c;
        }
        out.chars[out.length] = '\0';
    }

    void appendNumber(std::uint64_t value, std::uint32_t radix) noexcept {
        std::array<char, 24> digits{};
        const std::size_t length = formatUnsigned(value, radix, digits);
        if (length == 0) {
            fits = false;
            return;
        }
        append({digits.data(), length});
    }
};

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

// The result text: station part (under the "@" rule), device prefix, moved number.
bool writeResult(OffsetAddress &result, std::string_view text, const DeviceRange &row, bool registerBit) noexcept {
    result.text = AddressText{.chars = {}, .length = 0};
    TextBuilder builder{.out = result.text};
    // The first "@" of the whole text decides, also when it stands in the link part: 1@2#W40001
    // gives 1@W40002 with the parser's default station text.
    if (findChar(text, '@', 0) >= 1) {
        builder.append(stationView(result.parsed.station));
        builder.append("@");
    }
    builder.append(result.parsed.prefix);
    if (result.isWord) {
        builder.appendNumber(result.wordPart, row.radix);
    } else if (registerBit) {
        builder.appendNumber(result.wordPart, row.radix);
        builder.append(".");
        builder.appendNumber(result.bitPart, row.radix);
    } else {
        builder.appendNumber(result.bitPart, row.radix);
    }
    return builder.fits;
}

OffsetAddress refused(OffsetAddress result, OffsetStage stage, Reason reason) noexcept {
    result.stage = stage;
    result.reason = reason;
    return result;
}

} // namespace

OffsetAddress offsetAddress(std::string_view text, std::uint8_t dataType, std::uint32_t count, bool isForward,
                            bool joinAdjacentAreas) noexcept {
    OffsetAddress result{};
    result.isWord = dataType != 0;

    if (count == 0) {
        return refused(result, OffsetStage::Input, Reason::ZeroCount);
    }
    if (text.empty()) {
        return refused(result, OffsetStage::Input, Reason::EmptyText);
    }
    if (text.size() > maxOffsetTextLength) {
        return refused(result, OffsetStage::Input, Reason::TextTooLong);
    }

    result.parsed = parseAddress(text, result.isWord, moveDefaultStation);
    if (result.parsed.reason != Reason::None) {
        return refused(result, OffsetStage::Parse, result.parsed.reason);
    }

    result.range = resolveRange(result.parsed.prefix, result.parsed.number, result.isWord,
                                RangeOptions{.joinAdjacentAreas = joinAdjacentAreas, .wordCount = 0});
    if (result.range.reason != Reason::None) {
        return refused(result, OffsetStage::Range, result.range.reason);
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
        return refused(result, OffsetStage::Move, moved.reason);
    }
    // Within the row's bounds, so both parts fit 16 bits.
    result.wordPart = static_cast<std::uint32_t>(moved.wordPart);
    result.bitPart = static_cast<std::uint32_t>(moved.bitPart);

    // Cannot refuse with the device-range tables: a result has 24 characters at most.
    if (!writeResult(result, text, row, registerBit)) {
        return refused(result, OffsetStage::Move, Reason::TextTooLong);
    }
    result.stage = OffsetStage::Written;
    result.reason = Reason::None;
    return result;
}

} // namespace rtuaddr
