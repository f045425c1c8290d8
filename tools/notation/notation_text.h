// The pieces of an address text in another notation: letters compared without case, decimal and
// hexadecimal numbers judged by their digit count first, and a register bit after ".", ":" or "/".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rtuaddr::cli::notation_text {

inline constexpr char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

inline bool startsWithWord(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (upper(text[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// A number of at most 10 digits; empty otherwise.
inline std::optional<std::uint64_t> decimalValue(std::string_view digits) {
    if (digits.empty() || digits.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Decimal, or hexadecimal after "0x"; at most 8 hexadecimal digits.
inline std::optional<std::uint64_t> addressValue(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && upper(text[1]) == 'X') {
        const std::string_view digits = text.substr(2);
        if (digits.size() > 8) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (const char c : digits) {
            const char u = upper(c);
            if (isDigit(u)) {
                value = value * 16 + static_cast<std::uint64_t>(u - '0');
            } else if (u >= 'A' && u <= 'F') {
                value = value * 16 + static_cast<std::uint64_t>(u - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return value;
    }
    return decimalValue(text);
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

inline bool allDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

} // namespace rtuaddr::cli::notation_text
