/*
 * Turns the text of a whole number into sign, radix and magnitude: a sign comes off first, then at
 * most one radix prefix, and the digits left are checked and added up in one pass. Malformed text
 * gives an empty result, while a well-formed number beyond 64 bits gives one whose magnitude is
 * empty, so a caller can tell the two apart.
 */
#include "plan/value_literals.h"

#include <array>
#include <limits>

namespace rtuaddr::plan {

namespace {

bool isDigitOf(char c, unsigned radix) {
    const unsigned lower = static_cast<unsigned>(c) | 0x20U; // 'A' to 'a'; digits unchanged
    // A character that is neither digit nor letter gets the radix itself as its value, which the
    // comparison below then rejects.
    const unsigned value = c >= '0' && c <= '9'           ? static_cast<unsigned>(c - '0')
                           : lower >= 'a' && lower <= 'z' ? lower - 'a' + 10
                                                          : radix;
    return value < radix;
}

} // namespace

std::optional<WholeNumber> readWholeNumber(std::string_view text) {
    WholeNumber number;
    if (text.starts_with('+') || text.starts_with('-')) {
        number.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    struct RadixPrefix {
        std::string_view prefix;
        unsigned radix;
    };
    // C's prefixes and IEC 61131-3's (16#, 8#, 2#), in either case.
    constexpr std::array<RadixPrefix, 7> prefixes{
        {{"0x", 16}, {"0X", 16}, {"0b", 2}, {"0B", 2}, {"16#", 16}, {"8#", 8}, {"2#", 2}}
    };
    for (const RadixPrefix &p : prefixes) {
        if (text.starts_with(p.prefix)) {
            number.radix = p.radix;
            text.remove_prefix(p.prefix.size());
            break;
        }
    }
    // "_" stands between digits, as IEC 61131-3 allows in any literal (16#00_FF): never first or
    // last, never two together.
    if (text.empty() || text.front() == '_' || text.back() == '_' || text.find("__") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (const char c : text) {
        if (c == '_') {
            continue;
        }
        if (!isDigitOf(c, number.radix)) {
            return std::nullopt;
        }
        const unsigned lower = static_cast<unsigned>(c) | 0x20U;
        const std::uint64_t digit = c <= '9' ? static_cast<std::uint64_t>(c - '0') : lower - 'a' + 10;
        // Tested before the multiplication, which would wrap silently: in decimal,
        // 1844674407370955161 may still take a 5 but not a 6. The loop goes on after an overflow,
        // so that a bad character further along still makes the text no number.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / number.radix) {
            overflow = true;
        }
        value = value * number.radix + digit;
    }
    if (!overflow) {
        number.magnitude = value;
    }
    return number;
}

} // namespace rtuaddr::plan
