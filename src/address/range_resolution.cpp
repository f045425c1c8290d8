#include "address/range_resolution.h"

#include "address/address_parser.h"
#include "text/text_helpers.h"

namespace rtuaddr {

namespace {

// A register number has at most five digits, a bit number at most two.
constexpr std::int32_t maxRegisterDigits = 5;
constexpr std::int32_t maxBitDigits = 2;
constexpr std::size_t maxWholeDigits = 5;

RangeBounds ownBounds(const DeviceRange &row) noexcept {
    return {.wordMin = row.wordMin, .wordMax = row.wordMax, .bitMin = row.bitMin, .bitMax = row.bitMax};
}

struct NumberSplit {
    Reason reason;
    std::size_t errorIndex;
    std::uint32_t wordPart;
    std::uint32_t bitPart;
};

// "register.bit": 1 to 5 digits, ".", 1 or 2 digits.
NumberSplit splitRegisterBit(std::string_view number, std::uint32_t radix) noexcept {
    const std::int32_t dot = findChar(number, '.', 0);
    if (dot == notFound) {
        return {.reason = Reason::MissingBitSeparator, .errorIndex = number.size(), .wordPart = 0, .bitPart = 0};
    }
    if (dot < 1 || dot > maxRegisterDigits) {
        return {.reason = Reason::BadRegisterLength,
                .errorIndex = static_cast<std::size_t>(dot),
                .wordPart = 0,
                .bitPart = 0};
    }
    const auto dotIndex = static_cast<std::size_t>(dot);
    const std::int32_t bitLength = static_cast<std::int32_t>(number.size()) - dot - 1;
    if (bitLength < 1 || bitLength > maxBitDigits) {
        return {.reason = Reason::BadBitLength, .errorIndex = dotIndex + 1, .wordPart = 0, .bitPart = 0};
    }
    const DigitsValue registerNumber = digitsValue(slice(number, 0, dotIndex), radix);
    if (!registerNumber.allDigits) {
        return {.reason = Reason::RegisterNotDigits, .errorIndex = 0, .wordPart = 0, .bitPart = 0};
    }
    const DigitsValue bitNumber = digitsValue(slice(number, dotIndex + 1), radix);
    if (!bitNumber.allDigits) {
        return {.reason = Reason::BitNotDigits, .errorIndex = dotIndex + 1, .wordPart = 0, .bitPart = 0};
    }
    return {.reason = Reason::None, .errorIndex = 0, .wordPart = registerNumber.value, .bitPart = bitNumber.value};
}

// One plain number of 1 to 5 digits.
NumberSplit splitWhole(std::string_view number, std::uint32_t radix, bool isWord) noexcept {
    if (number.size() > maxWholeDigits) {
        return {.reason = Reason::NumberTooLong, .errorIndex = maxWholeDigits, .wordPart = 0, .bitPart = 0};
    }
    if (number.empty()) {
        return {.reason = Reason::EmptyNumber, .errorIndex = 0, .wordPart = 0, .bitPart = 0};
    }
    const DigitsValue digits = digitsValue(number, radix);
    if (!digits.allDigits) {
        return {.reason = Reason::NumberNotDigits, .errorIndex = 0, .wordPart = 0, .bitPart = 0};
    }
    const std::uint32_t value = digits.value;
    return {.reason = Reason::None, .errorIndex = 0, .wordPart = isWord ? value : 0, .bitPart = isWord ? 0 : value};
}

} // namespace

RangeBounds candidateBounds(bool isWord, std::size_t rowIndex, bool joinAdjacentAreas) noexcept {
    const auto table = rangeTable(isWord);
    RangeBounds bounds = ownBounds(table[rowIndex]);
    if (!joinAdjacentAreas) {
        return bounds;
    }
    // Row 0 of each table is the holding-register area; it reaches down to the input registers
    // of row 1.  Row 2 of the bit table, the coils, reaches up to the discrete inputs of row 3.
    if (rowIndex == 0) {
        bounds.wordMin = table[1].wordMin;
    } else if (!isWord && rowIndex == 2) {
        bounds.bitMax = table[3].bitMax;
    }
    return bounds;
}

void resolveRangeInto(std::string_view deviceText, std::string_view numberText, bool isWord,
                      const RangeOptions &options, RangeResolution &result) noexcept {
    result.reason = Reason::NoRangeRow;
    const auto table = rangeTable(isWord);

    std::size_t searchStart = 0;
    for (;;) {
        const std::int32_t candidate = matchDevicePrefix(deviceText, isWord, PrefixTable::Rows, 0, searchStart);
        if (candidate == notFound) {
            return; // NoRangeRow, or OutOfBounds of the last candidate
        }
        const auto rowIndex = static_cast<std::size_t>(candidate);
        const DeviceRange &row = table[rowIndex];
        result.hadCandidate = true;
        result.rowIndex = rowIndex;
        result.bounds = candidateBounds(isWord, rowIndex, options.joinAdjacentAreas);

        const NumberSplit split = isRegisterBitRow(isWord, rowIndex) ? splitRegisterBit(numberText, row.radix)
                                                                     : splitWhole(numberText, row.radix, isWord);
        result.wordPart = split.wordPart;
        result.bitPart = split.bitPart;
        if (split.reason != Reason::None) {
            result.reason = split.reason;
            result.errorIndex = split.errorIndex;
            return;
        }

        const RangeBounds &b = result.bounds;
        if (split.wordPart >= b.wordMin && split.wordPart <= b.wordMax && split.bitPart >= b.bitMin &&
            split.bitPart <= b.bitMax) {
            // A run of items must end at or before the area's last register.
            if (isWord && options.wordCount != 0 && options.wordCount - 1 > b.wordMax - split.wordPart) {
                result.reason = Reason::CountDoesNotFit;
                return;
            }
            result.reason = Reason::None;
            return;
        }
        result.reason = Reason::OutOfBounds;
        searchStart = rowIndex + 1;
    }
}

Reason checkValueRange(std::string_view deviceText, std::string_view numberText, bool isWord) noexcept {
    if (numberText.empty()) {
        return Reason::EmptyNumber;
    }
    return resolveRange(deviceText, numberText, isWord).reason;
}

} // namespace rtuaddr
