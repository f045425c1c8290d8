// The two ways every reader of a text judges it: blanks around a field do not count, and names
// are compared without regard to case (ASCII letters only: tag-list headers and type names).
#pragma once

#include <cstddef>
#include <string_view>

namespace rtuaddr::ground {

// Blanks and tabs removed from both ends.
[[nodiscard]] constexpr std::string_view trimBlanks(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

[[nodiscard]] constexpr char asciiLower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// a and b are the same text when ASCII letters are compared without regard to case.
[[nodiscard]] constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Two names of a type or a byte order alike: in any case, blanks, tabs, "_" and "-" ignored
// (Big-Endian, big_endian and BIG ENDIAN; Float (32 bit) and float(32bit)).
[[nodiscard]] constexpr bool sameLooseName(std::string_view text, std::string_view name) noexcept {
    std::size_t i = 0;
    std::size_t j = 0;
    const auto skip = [](std::string_view s, std::size_t &k) {
        while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || s[k] == '_' || s[k] == '-')) {
            ++k;
        }
    };
    while (true) {
        skip(text, i);
        skip(name, j);
        if (i == text.size() || j == name.size()) {
            return i == text.size() && j == name.size();
        }
        if (asciiLower(text[i]) != asciiLower(name[j])) {
            return false;
        }
        ++i;
        ++j;
    }
}

} // namespace rtuaddr::ground
