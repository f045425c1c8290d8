// Small text and number routines that every address operation uses to take a text apart by
// index.  Indexes count from 0 at the first character of the whole text, also where a search
// starts further on.  Character classes are plain ASCII: a byte of 0x80 or above is never a
// digit and never white space.  Nothing here allocates or modifies its input.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace rtuaddr {

inline constexpr std::int32_t notFound = -1;

// The characters of text from position on, at most count of them; empty when position lies past
// the end.  The non-throwing form of substr: nothing in the library may throw into a host.
[[nodiscard]] constexpr std::string_view slice(std::string_view text, std::size_t position,
                                               std::size_t count = std::string_view::npos) noexcept {
    if (position > text.size()) {
        return {};
    }
    const std::size_t rest = text.size() - position;
    return {text.data() + position, count < rest ? count : rest};
}

// Position of the first wantedChar at or after fromIndex, or std::string_view::npos, at full
// width.  A plain loop: the texts are a few characters long, shorter than the set-up of a
// library search.
[[nodiscard]] constexpr std::size_t charPosition(std::string_view text, char wantedChar,
                                                 std::size_t fromIndex = 0) noexcept {
    for (std::size_t i = fromIndex; i < text.size(); ++i) {
        if (text[i] == wantedChar) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Index of the first wantedChar at or after fromIndex, or notFound.
[[nodiscard]] constexpr std::int32_t findChar(std::string_view text, char wantedChar, std::int32_t fromIndex) noexcept {
    if (fromIndex < 0) {
        return notFound;
    }
    const std::size_t at = charPosition(text, wantedChar, static_cast<std::size_t>(fromIndex));
    return at == std::string_view::npos ? notFound : static_cast<std::int32_t>(at);
}

// True when both texts hold the same characters; a plain loop for the short device names.
[[nodiscard]] constexpr bool sameText(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// True when the characters of text from position on begin with name; position at most text.size().
[[nodiscard]] constexpr bool holdsAt(std::string_view text, std::string_view name, std::size_t position) noexcept {
    if (name.size() > text.size() - position) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (text[position + i] != name[i]) {
            return false;
        }
    }
    return true;
}

// Index at which the first occurrence of pattern at or after fromIndex begins, or notFound.
// An empty pattern is found at fromIndex itself.
[[nodiscard]] constexpr std::int32_t findText(std::string_view text, std::string_view pattern,
                                              std::int32_t fromIndex) noexcept {
    if (fromIndex < 0 || static_cast<std::size_t>(fromIndex) > text.size()) {
        return notFound;
    }
    for (auto i = static_cast<std::size_t>(fromIndex); pattern.size() <= text.size() - i; ++i) {
        if (holdsAt(text, pattern, i)) {
            return static_cast<std::int32_t>(i);
        }
    }
    return notFound;
}

// True when text holds name at position, i.e. findText(text, name, position) == position.
[[nodiscard]] constexpr bool beginsWithAt(std::string_view text, std::string_view name, std::size_t position) noexcept {
    return position <= text.size() && holdsAt(text, name, position);
}

// The charCount characters of text from fromIndex, or false when the text is too short.
// The view form of copying a piece into a work area: callers copy it out only at the edge.
[[nodiscard]] constexpr bool copySubstring(std::string_view text, std::int32_t fromIndex, std::int32_t charCount,
                                           std::string_view &piece) noexcept {
    if (fromIndex < 0 || charCount < 0 ||
        text.size() < static_cast<std::size_t>(fromIndex) + static_cast<std::size_t>(charCount)) {
        return false;
    }
    piece = slice(text, static_cast<std::size_t>(fromIndex), static_cast<std::size_t>(charCount));
    return true;
}

[[nodiscard]] constexpr bool isDecimalDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// True when c is a digit of the radix (8, 10 or 16); no character is a digit of any other radix.
[[nodiscard]] constexpr bool isRadixDigit(char c, std::int32_t radix) noexcept {
    switch (radix) {
    case 8:
        return c >= '0' && c <= '7';
    case 10:
        return isDecimalDigit(c);
    case 16:
        return isDecimalDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    default:
        return false;
    }
}

// True when every character of text is a digit of the radix; true for an empty text.  The
// radix is looked at once, not once a character.
[[nodiscard]] constexpr bool allRadixDigits(std::string_view text, std::int32_t radix) noexcept {
    switch (radix) {
    case 8:
        for (const char c : text) {
            if (c < '0' || c > '7') {
                return false;
            }
        }
        return true;
    case 10:
        for (const char c : text) {
            if (!isDecimalDigit(c)) {
                return false;
            }
        }
        return true;
    case 16:
        for (const char c : text) {
            if (!isRadixDigit(c, 16)) {
                return false;
            }
        }
        return true;
    default:
        return text.empty();
    }
}

// True when the charCount characters from fromIndex are all digits of the radix.  An empty text
// gives false whatever the span; a span of 0 or fewer characters on a non-empty text gives true;
// a span that runs past the end gives false (the terminating NUL is no digit).
[[nodiscard]] constexpr bool isRadixText(std::string_view text, std::int32_t fromIndex, std::int32_t charCount,
                                         std::int32_t radix) noexcept {
    if (text.empty()) {
        return false;
    }
    if (charCount <= 0) {
        return true;
    }
    if (fromIndex < 0 || static_cast<std::size_t>(fromIndex) > text.size() ||
        static_cast<std::size_t>(charCount) > text.size() - static_cast<std::size_t>(fromIndex)) {
        return false;
    }
    return allRadixDigits(slice(text, static_cast<std::size_t>(fromIndex), static_cast<std::size_t>(charCount)), radix);
}

[[nodiscard]] constexpr bool isDecimalText(std::string_view text, std::int32_t fromIndex,
                                           std::int32_t charCount) noexcept {
    return isRadixText(text, fromIndex, charCount, 10);
}

// True when the whole text is non-empty and all digits of the radix.
[[nodiscard]] constexpr bool isAllRadixDigits(std::string_view text, std::int32_t radix) noexcept {
    return !text.empty() && allRadixDigits(text, radix);
}

// Value of one digit character whatever the radix in use: 0-9, A-F and a-f as 10-15, any other
// character 0.  One look-up in a table of all 256 byte values.
inline constexpr std::array<std::uint8_t, 256> digitValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (std::size_t c = '0'; c <= '9'; ++c) {
        values[c] = static_cast<std::uint8_t>(c - '0');
    }
    for (std::size_t c = 'A'; c <= 'F'; ++c) {
        values[c] = static_cast<std::uint8_t>(c - 'A' + 10);
        values[c + ('a' - 'A')] = static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return values;
}();

[[nodiscard]] constexpr std::uint8_t digitValue(char c) noexcept {
    return digitValues[static_cast<unsigned char>(c)];
}

// Radix named by the first d/D, o/O or x/X of a format text (10, 8, 16), or 0 when it names none.
[[nodiscard]] constexpr std::uint32_t formatRadix(std::string_view formatText) noexcept {
    for (const char c : formatText) {
        switch (c) {
        case 'd':
        case 'D':
            return 10;
        case 'o':
        case 'O':
            return 8;
        case 'x':
        case 'X':
            return 16;
        default:
            break;
        }
    }
    return 0;
}

// Value of text in the radix its format names, every character counting its digitValue whether
// or not it is a digit of that radix ("1.5" counts 105 in radix 10), wrapping modulo 2^32.
// The same with the radix already taken from the format.
[[nodiscard]] constexpr std::uint32_t valueInRadix(std::string_view text, std::uint32_t radix) noexcept {
    std::uint32_t value = 0;
    for (const char c : text) {
        value = value * radix + digitValue(c);
    }
    return value;
}

[[nodiscard]] constexpr std::uint32_t parseRadixText(std::string_view text, std::string_view formatText) noexcept {
    return valueInRadix(text, formatRadix(formatText));
}

// What the decimal conversion reads: optional leading white space, one sign, then the digits up
// to the first other character.  The magnitude saturates far above every bound a caller sets,
// so a long run of digits is judged by its whole value and never wraps into range.
struct DecimalReading {
    bool negative;
    bool saturated;          // the digits denote more than maxMagnitude
    std::uint64_t magnitude; // value of the digits, at most maxMagnitude
    std::uint32_t low32;     // value of the digits modulo 2^32
    std::size_t digitCount;  // digits read
};

inline constexpr std::uint64_t maxMagnitude = 0xFFFF'FFFF'FFFFULL;

// The white space of the C locale: blank, and tab, line feed, vertical tab, form feed and
// carriage return (codes 9 to 13).
[[nodiscard]] constexpr bool isCSpace(char c) noexcept {
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

[[nodiscard]] constexpr DecimalReading readDecimal(std::string_view text) noexcept {
    DecimalReading reading{.negative = false, .saturated = false, .magnitude = 0, .low32 = 0, .digitCount = 0};
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        reading.negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    for (; i < text.size(); ++i) {
        const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) - '0';
        if (digit > 9) {
            break;
        }
        reading.low32 = reading.low32 * 10U + digit;
        // Once saturated the magnitude stays at maxMagnitude: maxMagnitude * 10 + digit is past it.
        const std::uint64_t next = reading.magnitude * 10U + digit;
        reading.saturated = reading.saturated || next > maxMagnitude;
        reading.magnitude = reading.saturated ? maxMagnitude : next;
    }
    reading.digitCount = i - digitsStart;
    return reading;
}

// A station or link text judged and read in one pass: allDigits when it is non-empty and all
// decimal digits, value then its value.  The value is held in 32 bits and saturates at
// decimalDigitsCap, far above the 255 that bounds a station or a link, so a long run of digits
// is judged by its whole value and never wraps into range.
inline constexpr std::uint32_t decimalDigitsCap = 99'999'999;

struct DecimalDigits {
    bool allDigits;
    std::uint32_t value;
};

[[nodiscard]] constexpr DecimalDigits decimalDigits(std::string_view text) noexcept {
    constexpr DecimalDigits notDigits{.allDigits = false, .value = 0};
    if (text.empty()) {
        return notDigits;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(c)) - '0';
        if (digit > 9) {
            return notDigits;
        }
        // value <= decimalDigitsCap, so value * 10 + 9 stays below 2^32.
        value = std::min(value * 10U + digit, decimalDigitsCap);
    }
    return {.allDigits = true, .value = value};
}

// The whole signed value of a decimal text, for callers that bound it; saturated readings stay
// far outside every bound.
[[nodiscard]] constexpr std::int64_t decimalValueWide(std::string_view text) noexcept {
    const auto reading = readDecimal(text);
    const auto magnitude = static_cast<std::int64_t>(reading.magnitude);
    return reading.negative ? -magnitude : magnitude;
}

// The decimal value as a signed 32-bit number, wrapping modulo 2^32, for callers that keep only
// its low bits.
[[nodiscard]] constexpr std::int32_t decimalValue(std::string_view text) noexcept {
    const auto reading = readDecimal(text);
    const std::uint32_t bits = reading.negative ? 0U - reading.low32 : reading.low32;
    return static_cast<std::int32_t>(bits);
}

// Value of a text of at most a few digits of the radix, read up to the first non-digit.
[[nodiscard]] constexpr std::uint32_t radixValue(std::string_view text, std::uint32_t radix) noexcept {
    std::uint32_t value = 0;
    if (radix == 10) {
        for (const char c : text) {
            if (!isDecimalDigit(c)) {
                break;
            }
            value = value * 10U + static_cast<std::uint32_t>(c - '0');
        }
        return value;
    }
    for (const char c : text) {
        if (!isRadixDigit(c, static_cast<std::int32_t>(radix))) {
            break;
        }
        value = value * radix + digitValue(c);
    }
    return value;
}

// A text judged and read in one pass: allDigits when it is non-empty and all digits of the
// radix, value its value then (modulo 2^32), 0 otherwise.
struct DigitsValue {
    bool allDigits;
    std::uint32_t value;
};

[[nodiscard]] constexpr DigitsValue digitsValue(std::string_view text, std::uint32_t radix) noexcept {
    constexpr DigitsValue notDigits{.allDigits = false, .value = 0};
    if (text.empty()) {
        return notDigits;
    }
    std::uint32_t value = 0;
    if (radix == 10) {
        for (const char c : text) {
            const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(c)) - '0';
            if (digit > 9) {
                return notDigits;
            }
            value = value * 10U + digit;
        }
        return {.allDigits = true, .value = value};
    }
    for (const char c : text) {
        if (!isRadixDigit(c, static_cast<std::int32_t>(radix))) {
            return notDigits;
        }
        value = value * radix + digitValue(c);
    }
    return {.allDigits = true, .value = value};
}

// Powers of ten that an unsigned 64-bit value can reach or pass: 10^1 .. 10^19.
inline constexpr std::array<std::uint64_t, 19> powersOfTen = [] {
    std::array<std::uint64_t, 19> powers{};
    std::uint64_t power = 1;
    for (auto &p : powers) {
        power *= 10U;
        p = power;
    }
    return powers;
}();

// Characters value takes in the radix (8, 16, any other counting as 10), at least 1.
[[nodiscard]] constexpr std::size_t digitCount(std::uint64_t value, std::uint32_t radix) noexcept {
    std::size_t count = 1;
    if (radix == 8 || radix == 16) {
        const unsigned shift = radix == 8 ? 3U : 4U;
        for (; (value >> shift) != 0; value >>= shift) {
            ++count;
        }
        return count;
    }
    // The numbers of an address have at most five digits: a compare with a constant each.
    if (value < 100000U) {
        return value < 10U ? 1 : value < 100U ? 2 : value < 1000U ? 3 : value < 10000U ? 4 : 5;
    }
    count = 6;
    while (count <= powersOfTen.size() && value >= powersOfTen[count - 1]) {
        ++count;
    }
    return count;
}

// "00" to "99": two decimal digits a step.
inline constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes value into out in the radix (8: like "%o", 16: like "%X", otherwise "%d" of the value as
// unsigned), without sign, leading zeros or width.  Returns the number of characters written,
// 0 when out is too small (out untouched then).  No NUL is written.
[[nodiscard]] constexpr std::size_t formatUnsigned(std::uint64_t value, std::uint32_t radix,
                                                   std::span<char> out) noexcept {
    const std::size_t length = digitCount(value, radix);
    if (length > out.size()) {
        return 0;
    }
    // Decimal, the radix of every device-range row, two digits a step from the right.
    if (radix != 8 && radix != 16) {
        std::size_t i = length;
        for (; value >= 100U; value /= 100U) {
            const auto pair = static_cast<std::size_t>(value % 100U) * 2;
            out[--i] = digitPairs[pair + 1];
            out[--i] = digitPairs[pair];
        }
        if (value >= 10U) {
            const auto pair = static_cast<std::size_t>(value) * 2;
            out[--i] = digitPairs[pair + 1];
            out[--i] = digitPairs[pair];
        } else {
            out[--i] = static_cast<char>('0' + value);
        }
        return length;
    }
    const unsigned shift = radix == 8 ? 3U : 4U;
    const std::uint64_t mask = radix - 1U;
    for (std::size_t i = length; i-- > 0; value >>= shift) {
        // "%X" writes upper-case hexadecimal digits.
        out[i] = "0123456789ABCDEF"[value & mask];
    }
    return length;
}

// Writes value like "%d" (a minus sign for a negative value).  Same contract as formatUnsigned.
[[nodiscard]] constexpr std::size_t formatSigned(std::int64_t value, std::span<char> out) noexcept {
    if (value >= 0) {
        return formatUnsigned(static_cast<std::uint64_t>(value), 10, out);
    }
    // The magnitude in unsigned arithmetic, so that the least value has one too.
    const std::uint64_t magnitude = 0U - static_cast<std::uint64_t>(value);
    if (out.empty() || digitCount(magnitude, 10) > out.size() - 1) {
        return 0;
    }
    out[0] = '-';
    return 1 + formatUnsigned(magnitude, 10, out.subspan(1));
}

// Copies text and a terminating NUL into out when they fit; returns false (out untouched) when not.
[[nodiscard]] bool copyText(std::string_view text, std::span<char> out) noexcept;

// Text of a NUL-terminated buffer, never reading past its capacity.
[[nodiscard]] std::string_view bufferText(std::span<const char> buffer) noexcept;

} // namespace rtuaddr
