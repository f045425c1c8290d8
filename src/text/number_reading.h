// One pass over an address number that measures it and reads its decimal digits.
//
// A register bit is written "register.bit", every other address number as one run of digits.
// The pass finds the number's end and its first ".", and reads the digits before and after that
// "." as it goes, so the walk over the device-range rows judges the form by the lengths and
// takes the values without looking at a character again.
#pragma once

#include "text/separator_scan.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rtuaddr {

// One piece of a number: allDigits when it is non-empty and all decimal digits; value its
// value modulo 2^32 then (the walk uses it only for pieces of at most five digits).
struct DecimalPiece {
    bool allDigits;
    std::uint32_t value;
};

struct NumberReading {
    std::size_t length; // characters of the number
    std::size_t dot;    // index of its first ".", or noPosition
    DecimalPiece head;  // the characters before the first "." (all of them when there is none)
    DecimalPiece tail;  // the characters after the first "."; not digits when there is no "."
};

// True while position i lies inside the text: before its NUL, or before the given size.
template <TextEnd end> [[nodiscard]] constexpr bool inText(const char *text, std::size_t size, std::size_t i) noexcept {
    if constexpr (end == TextEnd::Nul) {
        return text[i] != '\0';
    } else {
        return i != size;
    }
}

// Reads the run of decimal digits that starts at i, leaving i behind it.  A NUL ends the run
// also in a view: it is no digit.
template <TextEnd end>
[[nodiscard]] constexpr std::uint32_t readDigitRun(const char *text, std::size_t size, std::size_t &i) noexcept {
    std::uint32_t value = 0;
    for (; end == TextEnd::Nul || i != size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10U + (c - static_cast<std::uint32_t>('0'));
    }
    return value;
}

// Reads the number text up to its end: its NUL, or the given number of characters.  Each piece
// is read as a run of digits; any other character in it, a second "." included, marks the
// piece as not digits, and the piece is then only measured.
template <TextEnd end> [[nodiscard]] constexpr NumberReading readNumber(const char *text, std::size_t size) noexcept {
    NumberReading reading{
        .length = 0,
        .dot = noPosition,
        .head = {.allDigits = false, .value = 0},
        .tail = {.allDigits = false, .value = 0},
    };
    std::size_t i = 0;
    reading.head.value = readDigitRun<end>(text, size, i);
    reading.head.allDigits = i != 0;
    for (; inText<end>(text, size, i) && text[i] != '.'; ++i) {
        reading.head.allDigits = false;
    }
    if (inText<end>(text, size, i)) {
        reading.dot = i++;
        const std::size_t tailStart = i;
        reading.tail.value = readDigitRun<end>(text, size, i);
        reading.tail.allDigits = i != tailStart;
        for (; inText<end>(text, size, i); ++i) {
            reading.tail.allDigits = false;
        }
    }
    reading.length = i;
    return reading;
}

// The reading of a view: all of its characters, whatever they are.
[[nodiscard]] constexpr NumberReading readNumber(std::string_view text) noexcept {
    return readNumber<TextEnd::Size>(text.data(), text.size());
}

// The reading of a host's NUL-terminated number text.
[[nodiscard]] constexpr NumberReading readNumber(const char *text) noexcept {
    return readNumber<TextEnd::Nul>(text, 0);
}

} // namespace rtuaddr
