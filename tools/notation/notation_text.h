// The pieces of an address text in another notation: letters compared without case, decimal and
// hexadecimal numbers judged by their digit count first, and a register bit after ".", ":" or "/".
#pragma once

#include "text/separator_scan.h"
#include "text/text_helpers.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rtuaddr::notation::notation_text {

// True when text begins with word (upper case) in any case.
inline bool startsWithWord(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (upperCase(text[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// A number of 1 to 10 decimal digits, its whole value in 64 bits; empty otherwise.
inline std::optional<std::uint64_t> decimalNumber(std::string_view digits) {
    if (digits.size() > 10 || !isAllRadixDigits(digits, 10)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + digitValue(c);
    }
    return value;
}

// Decimal, or hexadecimal after "0x"; at most 8 hexadecimal digits.
inline std::optional<std::uint64_t> addressValue(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && upperCase(text[1]) == 'X') {
        const std::string_view digits = text.substr(2);
        if (digits.size() > 8 || !allRadixDigits(digits, 16)) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (const char c : digits) {
            value = value * 16 + digitValue(c);
        }
        return value;
    }
    return decimalNumber(text);
}

// A number and an optional register bit written after ".", ":" or "/".
struct NumberAndBit {
    std::string_view number;
    std::optional<std::string_view> bit;
};

inline NumberAndBit splitBit(std::string_view text) {
    const std::size_t separator = text.find_first_of(".:/");
    if (separator == std::string_view::npos) {
        return {.number = text, .bit = std::nullopt};
    }
    return {.number = text.substr(0, separator), .bit = text.substr(separator + 1)};
}

} // namespace rtuaddr::notation::notation_text
