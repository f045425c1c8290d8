#include "address/range_resolution.h"

#include "text/number_reading.h"
#include "text/text_helpers.h"

namespace rtuaddr {

namespace {

// A register number has at most five digits, a bit number at most two.
constexpr std::size_t maxRegisterDigits = 5;
constexpr std::size_t maxBitDigits = 2;
constexpr std::size_t maxWholeDigits = 5;

struct NumberSplit {
    Reason reason;
    std::size_t errorIndex;
    std::uint32_t wordPart;
    std::uint32_t bitPart;
};

constexpr NumberSplit refusedSplit(Reason reason, std::size_t errorIndex) noexcept {
    return {.reason = reason, .errorIndex = errorIndex, .wordPart = 0, .bitPart = 0};
}

// The digits of one piece of the number in the row's radix.  Decimal digits, the radix of every
// row of the tables, were read by the pass that measured the number; another radix reads the
// piece again.
DecimalPiece pieceDigits(const DecimalPiece &decimal, std::string_view chars, std::uint32_t radix) noexcept {
    if (radix == 10) {
        return decimal;
    }
    const DigitsValue digits = digitsValue(chars, radix);
    return {.allDigits = digits.allDigits, .value = digits.value};
}

// "register.bit": 1 to 5 digits, ".", 1 or 2 digits.
NumberSplit splitRegisterBit(const NumberText &number, std::uint32_t radix) noexcept {
    const std::size_t dot = number.reading.dot;
    if (dot == noPosition) {
        return refusedSplit(Reason::MissingBitSeparator, number.reading.length);
    }
    if (dot < 1 || dot > maxRegisterDigits) {
        return refusedSplit(Reason::BadRegisterLength, dot);
    }
    const std::size_t bitLength = number.reading.length - dot - 1;
    if (bitLength < 1 || bitLength > maxBitDigits) {
        return refusedSplit(Reason::BadBitLength, dot + 1);
    }
    const DecimalPiece registerNumber = pieceDigits(number.reading.head, slice(number.chars, 0, dot), radix);
    if (!registerNumber.allDigits) {
        return refusedSplit(Reason::RegisterNotDigits, 0);
    }
    const DecimalPiece bitNumber = pieceDigits(number.reading.tail, slice(number.chars, dot + 1), radix);
    if (!bitNumber.allDigits) {
        return refusedSplit(Reason::BitNotDigits, dot + 1);
    }
    return {.reason = Reason::None, .errorIndex = 0, .wordPart = registerNumber.value, .bitPart = bitNumber.value};
}

// One plain number of 1 to 5 digits.
NumberSplit splitWhole(const NumberText &number, std::uint32_t radix, bool isWord) noexcept {
    if (number.reading.length > maxWholeDigits) {
        return refusedSplit(Reason::NumberTooLong, maxWholeDigits);
    }
    if (number.reading.length == 0) {
        return refusedSplit(Reason::EmptyNumber, 0);
    }
    // A "." is no digit of a whole number.
    const DecimalPiece whole{.allDigits = number.reading.dot == noPosition && number.reading.head.allDigits,
                             .value = number.reading.head.value};
    const DecimalPiece digits = pieceDigits(whole, number.chars, radix);
    if (!digits.allDigits) {
        return refusedSplit(Reason::NumberNotDigits, 0);
    }
    const std::uint32_t value = digits.value;
    return {.reason = Reason::None, .errorIndex = 0, .wordPart = isWord ? value : 0, .bitPart = isWord ? 0 : value};
}

// One candidate row and the rest of its chain, the device kind and the row fixed when the walk
// is compiled, so that the row's bounds, radix and form of number are constants of the code.
template <Diagnostics diagnostics, bool isWord, std::size_t rowIndex>
void walkChain(const NumberText &number, const RangeOptions &options, RangeRecord<diagnostics> &result) noexcept {
    constexpr const DeviceRange &row = rangeRows<isWord>()[rowIndex];
    result.rowIndex = rowIndex;
    result.bounds = candidateBounds(isWord, rowIndex, options.joinAdjacentAreas);

    const NumberSplit split = isRegisterBitRow(isWord, rowIndex) ? splitRegisterBit(number, row.radix)
                                                                 : splitWhole(number, row.radix, isWord);
    result.wordPart = split.wordPart;
    result.bitPart = split.bitPart;
    if (split.reason != Reason::None) {
        result.reason = split.reason;
        if constexpr (diagnostics == Diagnostics::Full) {
            result.errorIndex = split.errorIndex;
        }
        return;
    }

    const RangeBounds &b = result.bounds;
    if (withinBounds(b, split.wordPart, split.bitPart)) {
        // A run of items must end at or before the area's last register.
        if (isWord && !runFits(b, split.wordPart, options.wordCount)) {
            result.reason = Reason::CountDoesNotFit;
            return;
        }
        result.reason = Reason::None;
        return;
    }
    result.reason = Reason::OutOfBounds;
    constexpr std::size_t next = rowChains<isWord>().next[rowIndex];
    if constexpr (next != noRow) {
        walkChain<diagnostics, isWord, next>(number, options, result);
    }
}

// The chain walk from the first row of the prefix that firstRowOf found.
template <Diagnostics diagnostics, bool isWord, std::size_t prefix = 0>
void walkChainFrom(std::size_t firstRow, const NumberText &number, const RangeOptions &options,
                   RangeRecord<diagnostics> &result) noexcept {
    constexpr const auto &chains = rowChains<isWord>();
    if constexpr (prefix < chains.prefixCount) {
        if (firstRow == chains.first[prefix]) {
            walkChain<diagnostics, isWord, chains.first[prefix]>(number, options, result);
        } else {
            walkChainFrom<diagnostics, isWord, prefix + 1>(firstRow, number, options, result);
        }
    }
}

// The walk over one table, the device kind fixed when it is compiled.
template <Diagnostics diagnostics, bool isWord>
void walkTable(std::string_view deviceText, const NumberText &number, const RangeOptions &options,
               RangeRecord<diagnostics> &result) noexcept {
    const std::size_t rowIndex = firstRowOf<isWord>(deviceText);
    if (rowIndex == noRow) {
        result.reason = Reason::NoRangeRow;
        return;
    }
    if constexpr (diagnostics == Diagnostics::Full) {
        result.hadCandidate = true;
    }
    walkChainFrom<diagnostics, isWord>(rowIndex, number, options, result);
}

} // namespace

template <Diagnostics diagnostics>
void walkRanges(std::string_view deviceText, const NumberText &number, bool isWord, const RangeOptions &options,
                RangeRecord<diagnostics> &result) noexcept {
    if (isWord) {
        walkTable<diagnostics, true>(deviceText, number, options, result);
    } else {
        walkTable<diagnostics, false>(deviceText, number, options, result);
    }
}

template void walkRanges<Diagnostics::Verdict>(std::string_view, const NumberText &, bool, const RangeOptions &,
                                               RangeVerdict &) noexcept;
template void walkRanges<Diagnostics::Full>(std::string_view, const NumberText &, bool, const RangeOptions &,
                                            RangeResolution &) noexcept;

RangeResolution resolveRange(std::string_view deviceText, std::string_view numberText, bool isWord,
                             const RangeOptions &options) noexcept {
    RangeResolution result{};
    walkRanges<Diagnostics::Full>(deviceText, readNumberText(numberText), isWord, options, result);
    return result;
}

template <Diagnostics diagnostics>
void checkValueRange(std::string_view deviceText, const NumberText &number, bool isWord,
                     RangeRecord<diagnostics> &result) noexcept {
    if (number.reading.length == 0) {
        result.reason = Reason::EmptyNumber;
        return;
    }
    walkRanges<diagnostics>(deviceText, number, isWord, {}, result);
}

template void checkValueRange<Diagnostics::Verdict>(std::string_view, const NumberText &, bool,
                                                    RangeVerdict &) noexcept;
template void checkValueRange<Diagnostics::Full>(std::string_view, const NumberText &, bool,
                                                 RangeResolution &) noexcept;

Reason checkValueRange(std::string_view deviceText, std::string_view numberText, bool isWord) noexcept {
    RangeResolution result{};
    checkValueRange<Diagnostics::Full>(deviceText, readNumberText(numberText), isWord, result);
    return result.reason;
}

} // namespace rtuaddr
