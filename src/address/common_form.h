// The common form of an address text, read in one pass beside the general parser, in the way a
// number parser keeps a fast path beside its exact general one:
//
//   [link "#"] [station "@"] prefix register ["." bit]
//     link      1 to 3 decimal digits (only where the caller lets a link part stand)
//     station   1 to 3 decimal digits
//     prefix    a device name of the kind; every name is one character that is no digit
//     register  1 to 5 decimal digits
//     bit       1 or 2 decimal digits (bit devices only)
//
// The pass reads the digits of each piece while it looks for the separator behind them, and
// gives up at the first character outside this form: a second "#", an "@" behind the prefix, a
// piece longer than its limit, a blank, a lower-case prefix where it is not upper-cased,
// anything else.  The general parser stays the one definition of the syntax: a text of this
// form is split by it into exactly the pieces read here, and every text the pass gives up on is
// left to it.
#pragma once

#include "address/range_resolution.h"
#include "catalogue/device_ranges.h"
#include "text/number_reading.h"
#include "text/separator_scan.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace rtuaddr {

namespace detail {

template <std::size_t N> constexpr bool namesFitCommonForm(const std::array<std::string_view, N> &names) {
    for (const auto name : names) {
        if (name.size() != 1 || (name[0] >= '0' && name[0] <= '9') || holdsSeparator(name) || name[0] == '\0') {
            return false;
        }
    }
    return true;
}

} // namespace detail

// The pass compares one character with each device name.
static_assert(detail::namesFitCommonForm(wordDeviceNames) && detail::namesFitCommonForm(bitDeviceNames));

// Longest link or station part, longest register number and longest bit number of the form.
inline constexpr std::size_t commonPartDigits = 3;
inline constexpr std::size_t commonRegisterDigits = 5;
inline constexpr std::size_t commonBitDigits = 2;

// A run of decimal digits and its value.  The run is read up to one digit past limit, so that a
// run longer than limit shows as one of limit + 1 digits; the value is exact for the runs the
// form allows.
struct DigitRun {
    std::size_t end; // index of the first character behind the run, at most limit + 1 behind i
    std::uint32_t value;
};

template <std::size_t limit, typename Char>
[[nodiscard]] constexpr DigitRun digitRun(Char *text, std::size_t i) noexcept {
    std::uint32_t value = 0;
#pragma GCC unroll 8
    for (std::size_t k = 0; k <= limit; ++k) {
        const std::uint32_t digit = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + k])) - '0';
        if (digit > 9) {
            return {.end = i + k, .value = value};
        }
        value = value * 10U + digit;
    }
    return {.end = i + limit + 1, .value = value};
}

// Reads an address number of the common form, "register" or "register.bit" up to the NUL, into
// reading.  True when the number is of that form: reading then holds what readNumber gives for
// it.  False leaves reading undefined.
template <bool allowsBit, typename Char>
[[nodiscard]] constexpr bool readCommonNumber(Char *number, NumberReading &reading) noexcept {
    const DigitRun head = digitRun<commonRegisterDigits>(number, 0);
    if (head.end == 0 || head.end > commonRegisterDigits) {
        return false;
    }
    reading.head = {.allDigits = true, .value = head.value};
    reading.dot = noPosition;
    reading.tail = {.allDigits = false, .value = 0};
    std::size_t end = head.end;
    if constexpr (allowsBit) {
        if (number[end] == '.') {
            const DigitRun tail = digitRun<commonBitDigits>(number, end + 1);
            const std::size_t tailLength = tail.end - end - 1;
            if (tailLength == 0 || tailLength > commonBitDigits) {
                return false;
            }
            reading.dot = end;
            reading.tail = {.allDigits = true, .value = tail.value};
            end = tail.end;
        }
    }
    reading.length = end;
    return number[end] == '\0';
}

// What the pass read from an address text of the common form.  Indexes count from the start of
// the text.
struct CommonForm {
    bool matched;             // the text is of the common form; nothing else is valid otherwise
    bool hasLink;             // a link part stands before "#"
    bool hasStation;          // a station part stands before "@"
    std::uint32_t link;       // the link digits' value, when hasLink
    std::uint32_t station;    // the station digits' value, when hasStation
    std::size_t stationStart; // index of the station part, when hasStation
    std::size_t stationEnd;   // index of its "@"
    std::size_t name;         // index of the device name in the kind's name list
    std::size_t numberStart;  // index of the number, just behind the device name
    NumberReading reading;    // the number, read as readNumber reads it
};

// Where a link part may stand, and whether the device prefix is upper-cased in place first.
enum class LinkPart : std::uint8_t { Refused, Allowed };
enum class PrefixCase : std::uint8_t { AsWritten, UpperCased };

// Reads text, NUL-terminated, as an address of the common form for the kind, into form; true
// when it is of that form (form.matched).  Only what the form has is set: a caller reads link,
// station and their positions only where hasLink and hasStation say they stand, and nothing
// when the result is false.  With PrefixCase::UpperCased the character where the prefix stands
// is upper-cased in place (the pass stops there when it is no device name even so); the digits
// and separators of the form have no lower case.
template <bool isWord, LinkPart linkPart, PrefixCase prefixCase, typename Char>
[[nodiscard]] constexpr bool readCommonForm(Char *text, CommonForm &form) noexcept {
    form.matched = false;
    form.hasLink = false;
    form.hasStation = false;
    std::size_t i = 0;
    DigitRun run = digitRun<commonPartDigits>(text, 0);
    if (run.end != 0) {
        if (run.end > commonPartDigits) {
            return false;
        }
        bool stationFollows = true;
        if constexpr (linkPart == LinkPart::Allowed) {
            if (text[run.end] == '#') {
                form.hasLink = true;
                form.link = run.value;
                i = run.end + 1;
                run = digitRun<commonPartDigits>(text, i);
                stationFollows = run.end != i;
                if (run.end - i > commonPartDigits) {
                    return false;
                }
            }
        }
        if (stationFollows) {
            if (text[run.end] != '@') {
                return false;
            }
            form.hasStation = true;
            form.station = run.value;
            form.stationStart = i;
            form.stationEnd = run.end;
            i = run.end + 1;
        }
    }
    char c = static_cast<char>(text[i]);
    if constexpr (prefixCase == PrefixCase::UpperCased) {
        c = static_cast<char>(scanEntries[static_cast<unsigned char>(c)] & 0xFFU);
        if (c != text[i]) {
            text[i] = c; // only a lower-case prefix is written back
        }
    }
    constexpr std::span<const std::string_view> names = deviceNames(isWord);
    form.name = names.size();
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (c == names[k][0]) {
            form.name = k;
            break;
        }
    }
    if (form.name == names.size()) {
        return false;
    }
    form.numberStart = i + 1;
    form.matched = readCommonNumber<!isWord>(text + form.numberStart, form.reading);
    return form.matched;
}

// The row that accepts a number of the common form, found as the walk over the device-range
// rows finds it (address/range_resolution.h), or noRow where the walk would refuse the number or
// where this reading leaves it to the walk.  A register-bit row takes the number only with its
// bit, every other row only without one; a row of another radix is left to the walk.
struct CommonRow {
    std::size_t rowIndex; // noRow: left to the walk
    std::uint32_t wordPart;
    std::uint32_t bitPart;
    RangeBounds bounds; // the bounds the row was judged by
};

template <bool isWord, bool joinAdjacentAreas, std::size_t rowIndex>
[[nodiscard]] constexpr CommonRow commonRowFrom(const NumberReading &number, std::uint64_t wordCount) noexcept {
    constexpr const DeviceRange &row = rangeRows<isWord>()[rowIndex];
    constexpr bool registerBit = isRegisterBitRow(isWord, rowIndex);
    constexpr RangeBounds bounds = candidateBounds(isWord, rowIndex, joinAdjacentAreas);
    CommonRow result{.rowIndex = noRow, .wordPart = 0, .bitPart = 0, .bounds = bounds};
    if constexpr (row.radix != 10) {
        return result;
    }
    if (registerBit != (number.dot != noPosition)) {
        return result; // a malformed number ends the walk at its first candidate row
    }
    const std::uint32_t wordPart = isWord || registerBit ? number.head.value : 0;
    const std::uint32_t bitPart = registerBit ? number.tail.value : isWord ? 0 : number.head.value;
    if (withinBounds(bounds, wordPart, bitPart)) {
        if (isWord && !runFits(bounds, wordPart, wordCount)) {
            return result; // a run that does not fit ends the walk
        }
        return {.rowIndex = rowIndex, .wordPart = wordPart, .bitPart = bitPart, .bounds = bounds};
    }
    constexpr std::size_t next = rowChains<isWord>().next[rowIndex];
    if constexpr (next != noRow) {
        return commonRowFrom<isWord, joinAdjacentAreas, next>(number, wordCount);
    } else {
        return result;
    }
}

// The same from the first row of the device name with the given index in the kind's list.
template <bool isWord, bool joinAdjacentAreas, std::size_t name = 0>
[[nodiscard]] constexpr CommonRow commonRow(std::size_t nameIndex, const NumberReading &number,
                                            std::uint64_t wordCount) noexcept {
    constexpr std::span<const std::string_view> names = deviceNames(isWord);
    if constexpr (name < names.size()) {
        if (nameIndex == name) {
            constexpr std::size_t first = firstRowOf<isWord>(names[name]);
            static_assert(first != noRow, "every device name has a row");
            return commonRowFrom<isWord, joinAdjacentAreas, first>(number, wordCount);
        }
        return commonRow<isWord, joinAdjacentAreas, name + 1>(nameIndex, number, wordCount);
    } else {
        return {.rowIndex = noRow, .wordPart = 0, .bitPart = 0, .bounds = {}};
    }
}

namespace detail {

template <std::size_t N> constexpr bool rowPrefixesFitCommonForm(const std::array<DeviceRange, N> &table) {
    for (const auto &row : table) {
        if (row.prefix.size() != 1) {
            return false;
        }
    }
    return true;
}

} // namespace detail

// The same from the first row whose prefix a device text begins with, as the range check finds
// it: only the text's first character is compared, every prefix being one character.
template <bool isWord, bool joinAdjacentAreas, std::size_t prefix = 0>
[[nodiscard]] constexpr CommonRow commonRowOfDevice(char device, const NumberReading &number,
                                                    std::uint64_t wordCount) noexcept {
    static_assert(detail::rowPrefixesFitCommonForm(rangeRows<isWord>()));
    constexpr const auto &chains = rowChains<isWord>();
    if constexpr (prefix < chains.prefixCount) {
        constexpr std::size_t first = chains.first[prefix];
        constexpr char prefixChar = rangeRows<isWord>()[first].prefix.front();
        if (device == prefixChar) {
            return commonRowFrom<isWord, joinAdjacentAreas, first>(number, wordCount);
        }
        return commonRowOfDevice<isWord, joinAdjacentAreas, prefix + 1>(device, number, wordCount);
    } else {
        return {.rowIndex = noRow, .wordPart = 0, .bitPart = 0, .bounds = {}};
    }
}

} // namespace rtuaddr
