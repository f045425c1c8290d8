// The forms a whole number is written in for a value: decimal with a sign, or the bits of the
// value in hexadecimal, octal or binary as C and IEC 61131-3 write them (0x047F, 16#047F, 8#17,
// 0b0101, 2#0101), "_" allowed between digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rtuaddr::plan {

// A whole number as written: its sign, and its magnitude in a radix (decimal, or the bits of the
// value after 0x, 16#, 0b, 2# or 8#).
struct WholeNumber {
    bool negative = false;
    unsigned radix = 10;
    std::optional<std::uint64_t> magnitude; // empty: too large for 64 bits
};

// The number of text; empty when it is no whole number in any of the forms.
[[nodiscard]] std::optional<WholeNumber> readWholeNumber(std::string_view text);

} // namespace rtuaddr::plan
