// The walk over the device-range rows that finds the row accepting an address number and
// splits the number into its register part and bit part.
#pragma once

#include "address/reason.h"
#include "catalogue/device_ranges.h"
#include "text/number_reading.h"

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace rtuaddr {

// Inclusive bounds a row is judged by, widened from 16 bits.
struct RangeBounds {
    std::uint32_t wordMin;
    std::uint32_t wordMax;
    std::uint32_t bitMin;
    std::uint32_t bitMax;
};

// What the callers of the walk add to it.
struct RangeOptions {
    // Judge the first row of each adjacent pair (the two register areas, coils and inputs) by
    // the bounds of the whole pair, so that a conversion may cross from one area to the other.
    bool joinAdjacentAreas = false;
    // Registers that a run of items starting at the address occupies; 0 checks nothing.  Only
    // word devices are checked, and a run that does not fit ends the walk.
    std::uint64_t wordCount = 0;
};

// An address number with its one-pass reading.
struct NumberText {
    std::string_view chars;
    NumberReading reading;
};

[[nodiscard]] constexpr NumberText readNumberText(std::string_view chars) noexcept {
    return {.chars = chars, .reading = readNumber(chars)};
}

// What every caller of the walk reads.
struct RangeVerdict {
    Reason reason;          // None when a row accepts
    std::size_t rowIndex;   // accepting row, or the last candidate tried on a failure
    std::uint32_t wordPart; // register number (0 for coils and inputs)
    std::uint32_t bitPart;  // bit number of a register bit, or the coil/input number
    RangeBounds bounds;     // bounds the accepting (or last tried) row was judged by
};

// The walk with everything the tool explains a refusal by.
struct RangeResolution : RangeVerdict {
    std::size_t errorIndex; // index in the number text where a malformed number shows
    bool hadCandidate;      // some row has the device prefix
};

template <Diagnostics diagnostics>
using RangeRecord = std::conditional_t<diagnostics == Diagnostics::Full, RangeResolution, RangeVerdict>;

// Bounds of a candidate row, joined with its neighbour's when the options say so.
[[nodiscard]] constexpr RangeBounds candidateBounds(bool isWord, std::size_t rowIndex,
                                                    bool joinAdjacentAreas) noexcept {
    const auto table = rangeTable(isWord);
    const DeviceRange &row = table[rowIndex];
    RangeBounds bounds{.wordMin = row.wordMin, .wordMax = row.wordMax, .bitMin = row.bitMin, .bitMax = row.bitMax};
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

// True when a row judged by the bounds accepts the two parts of a number.
[[nodiscard]] constexpr bool withinBounds(const RangeBounds &b, std::uint32_t wordPart,
                                          std::uint32_t bitPart) noexcept {
    return wordPart >= b.wordMin && wordPart <= b.wordMax && bitPart >= b.bitMin && bitPart <= b.bitMax;
}

// True when a run of wordCount registers from wordPart ends at or before the area's last
// register; a count of 0 checks nothing.
[[nodiscard]] constexpr bool runFits(const RangeBounds &b, std::uint32_t wordPart, std::uint64_t wordCount) noexcept {
    return wordCount == 0 || wordCount - 1 <= b.wordMax - wordPart;
}

// Walks the rows of the device kind whose prefix deviceText begins with, in table order; a
// malformed number ends the walk at the first candidate, a number outside a row's bounds passes
// on to the next candidate, and the first row that accepts wins.  The prefix is matched once:
// the candidates are the rows of that prefix.
template <Diagnostics diagnostics>
void walkRanges(std::string_view deviceText, const NumberText &number, bool isWord, const RangeOptions &options,
                RangeRecord<diagnostics> &result) noexcept;

extern template void walkRanges<Diagnostics::Verdict>(std::string_view, const NumberText &, bool, const RangeOptions &,
                                                      RangeVerdict &) noexcept;
extern template void walkRanges<Diagnostics::Full>(std::string_view, const NumberText &, bool, const RangeOptions &,
                                                   RangeResolution &) noexcept;

// The walk of a number text, for the tool and the tests.
[[nodiscard]] RangeResolution resolveRange(std::string_view deviceText, std::string_view numberText, bool isWord,
                                           const RangeOptions &options = {}) noexcept;

// The host's yes/no check: an empty number is refused, otherwise the walk decides.
template <Diagnostics diagnostics>
void checkValueRange(std::string_view deviceText, const NumberText &number, bool isWord,
                     RangeRecord<diagnostics> &result) noexcept;

extern template void checkValueRange<Diagnostics::Verdict>(std::string_view, const NumberText &, bool,
                                                           RangeVerdict &) noexcept;
extern template void checkValueRange<Diagnostics::Full>(std::string_view, const NumberText &, bool,
                                                        RangeResolution &) noexcept;

// The check of two texts with its reason, for the tool and the tests.
[[nodiscard]] Reason checkValueRange(std::string_view deviceText, std::string_view numberText, bool isWord) noexcept;

} // namespace rtuaddr
