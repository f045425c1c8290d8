// Device-range tables: which device prefixes exist, which numbers each data area accepts, in
// which radix its numbers are written, and which device code names the area on the wire side.
#pragma once

#include "text/text_helpers.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace rtuaddr {

// One row of a device-range table.  All bounds are inclusive and compared as unsigned 32-bit
// values against the parsed numbers, never cut to 16 bits first.
struct DeviceRange {
    std::string_view prefix; // device prefix an address of this row begins with (case-sensitive)
    std::uint8_t code;       // device code of the data area
    std::uint16_t wordMin;   // least register number accepted
    std::uint16_t wordMax;   // greatest register number accepted
    std::uint16_t bitMin;    // least bit number accepted
    std::uint16_t bitMax;    // greatest bit number accepted
    std::uint16_t reserved1; // 0; never read
    std::uint16_t reserved2; // 0; never read
    std::uint16_t radix;     // radix the row's numbers are written in: 8, 10 or 16
};

// Word devices.  Rows 0 and 1 are the two adjacent register areas: holding registers
// 40001..65535 and input registers 30001..40000 in five-digit reference numbering.
// (clang-format 14 crashes aligning designated initialisers in arrays; the rows are kept by hand.)
// clang-format off
inline constexpr std::array<DeviceRange, 2> wordRangeTable{{
    {.prefix = "W", .code = 0x00, .wordMin = 40001, .wordMax = 65535, .bitMin = 0, .bitMax = 0, .reserved1 = 0, .reserved2 = 0, .radix = 10}, // holding registers
    {.prefix = "W", .code = 0x01, .wordMin = 30001, .wordMax = 40000, .bitMin = 0, .bitMax = 0, .reserved1 = 0, .reserved2 = 0, .radix = 10}, // input registers
}};

// Bit devices.  The row index, not the prefix, decides the form of the number: rows 0 and 1
// take "register.bit", rows 2 and later one plain coil or input number.  Rows 0/1 and 2/3 are
// the adjacent pairs that a conversion may cross.
inline constexpr std::array<DeviceRange, 4> bitRangeTable{{
    {.prefix = "W", .code = 0x80, .wordMin = 40001, .wordMax = 65535, .bitMin = 0, .bitMax = 15, .reserved1 = 0, .reserved2 = 0, .radix = 10},     // bits of holding registers
    {.prefix = "W", .code = 0x81, .wordMin = 30001, .wordMax = 40000, .bitMin = 0, .bitMax = 15, .reserved1 = 0, .reserved2 = 0, .radix = 10},     // bits of input registers
    {.prefix = "B", .code = 0x82, .wordMin = 0, .wordMax = 0, .bitMin = 1, .bitMax = 10000, .reserved1 = 0, .reserved2 = 0, .radix = 10},         // coils
    {.prefix = "B", .code = 0x83, .wordMin = 0, .wordMax = 0, .bitMin = 10001, .bitMax = 20000, .reserved1 = 0, .reserved2 = 0, .radix = 10},     // discrete inputs
}};
// clang-format on

// Rows of bitRangeTable below this index take the "register.bit" form.
inline constexpr std::size_t registerBitRowCount = 2;

// Device prefixes offered to the host and recognised in an address text, in list order.
inline constexpr std::array<std::string_view, 1> wordDeviceNames{"W"};
inline constexpr std::array<std::string_view, 2> bitDeviceNames{"W", "B"};

[[nodiscard]] constexpr std::span<const DeviceRange> rangeTable(bool isWord) noexcept {
    return isWord ? std::span<const DeviceRange>(wordRangeTable) : std::span<const DeviceRange>(bitRangeTable);
}

[[nodiscard]] constexpr std::span<const std::string_view> deviceNames(bool isWord) noexcept {
    return isWord ? std::span<const std::string_view>(wordDeviceNames)
                  : std::span<const std::string_view>(bitDeviceNames);
}

// True when a row of the given table takes the "register.bit" form.
[[nodiscard]] constexpr bool isRegisterBitRow(bool isWord, std::size_t rowIndex) noexcept {
    return !isWord && rowIndex < registerBitRowCount;
}

// Registers one item of a data type occupies: 2 for type 2 (32-bit), 4 for type 6 (64-bit), else 1.
[[nodiscard]] constexpr std::uint32_t wordsPerItem(std::uint8_t dataType) noexcept {
    return dataType == 2 ? 2U : dataType == 6 ? 4U : 1U;
}

// Bits per register of a row, held in 8 bits as the carry between bit and register expects.
[[nodiscard]] constexpr std::uint8_t bitSpan(const DeviceRange &row) noexcept {
    return static_cast<std::uint8_t>(row.bitMax - row.bitMin + 1);
}

// The rows of one prefix, chained in table order, so that a walk over the rows that a device
// text begins with compares each distinct prefix once and then follows the chain.
inline constexpr std::size_t noRow = static_cast<std::size_t>(-1);

template <std::size_t N> struct PrefixChains {
    std::array<std::size_t, N> next;  // the next row with the same prefix, or noRow
    std::array<std::size_t, N> first; // the first row of each distinct prefix, in table order
    std::size_t prefixCount;          // entries of first in use
};

template <std::size_t N> constexpr PrefixChains<N> prefixChains(const std::array<DeviceRange, N> &table) {
    PrefixChains<N> chains{};
    for (std::size_t i = 0; i < N; ++i) {
        chains.next[i] = noRow;
        for (std::size_t j = i + 1; j < N && chains.next[i] == noRow; ++j) {
            chains.next[i] = table[j].prefix == table[i].prefix ? j : noRow;
        }
        bool earlier = false;
        for (std::size_t j = 0; j < i; ++j) {
            earlier = earlier || table[j].prefix == table[i].prefix;
        }
        if (!earlier) {
            chains.first[chains.prefixCount++] = i;
        }
    }
    return chains;
}

inline constexpr PrefixChains<wordRangeTable.size()> wordRowChains = prefixChains(wordRangeTable);
inline constexpr PrefixChains<bitRangeTable.size()> bitRowChains = prefixChains(bitRangeTable);

// Characters of the longest row prefix: all that a match of a device text against the rows
// looks at.
inline constexpr std::size_t maxPrefixLength = [] {
    std::size_t longest = 0;
    for (const auto &row : wordRangeTable) {
        longest = row.prefix.size() > longest ? row.prefix.size() : longest;
    }
    for (const auto &row : bitRangeTable) {
        longest = row.prefix.size() > longest ? row.prefix.size() : longest;
    }
    return longest;
}();

// The beginning of a NUL-terminated device text, at most maxPrefixLength characters: a row
// matches it exactly when the row matches the whole text, and the rest is never read.
[[nodiscard]] constexpr std::string_view devicePrefixOf(const char *deviceText) noexcept {
    std::size_t length = 0;
    while (length < maxPrefixLength && deviceText[length] != '\0') {
        ++length;
    }
    return {deviceText, length};
}

// The table and the prefix chains of a device kind fixed at compile time.
template <bool isWord> [[nodiscard]] constexpr const auto &rangeRows() noexcept {
    if constexpr (isWord) {
        return wordRangeTable;
    } else {
        return bitRangeTable;
    }
}

template <bool isWord> [[nodiscard]] constexpr const auto &rowChains() noexcept {
    if constexpr (isWord) {
        return wordRowChains;
    } else {
        return bitRowChains;
    }
}

// The first row of the kind's table whose prefix deviceText begins with; noRow when none.  Each
// distinct prefix is compared once.
template <bool isWord> [[nodiscard]] constexpr std::size_t firstRowOf(std::string_view deviceText) noexcept {
    constexpr const auto &rows = rangeRows<isWord>();
    constexpr const auto &chains = rowChains<isWord>();
    for (std::size_t k = 0; k < chains.prefixCount; ++k) {
        if (holdsAt(deviceText, rows[chains.first[k]].prefix, 0)) {
            return chains.first[k];
        }
    }
    return noRow;
}

[[nodiscard]] constexpr std::size_t firstRowOfDevice(std::string_view deviceText, bool isWord) noexcept {
    return isWord ? firstRowOf<true>(deviceText) : firstRowOf<false>(deviceText);
}

namespace detail {
template <std::size_t N> constexpr bool boundsOrdered(const std::array<DeviceRange, N> &table) {
    for (const auto &row : table) {
        if (row.wordMin > row.wordMax || row.bitMin > row.bitMax) {
            return false;
        }
    }
    return true;
}
template <std::size_t N> constexpr bool radixSupported(const std::array<DeviceRange, N> &table) {
    for (const auto &row : table) {
        if (row.radix != 8 && row.radix != 10 && row.radix != 16) {
            return false;
        }
    }
    return true;
}
template <std::size_t N> constexpr bool allRowsDecimal(const std::array<DeviceRange, N> &table) {
    for (const auto &row : table) {
        if (row.radix != 10) {
            return false;
        }
    }
    return true;
}
template <std::size_t N> constexpr bool samePrefixRowsDisjoint(const std::array<DeviceRange, N> &table) {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            const auto &a = table[i];
            const auto &b = table[j];
            const bool wordsOverlap = a.wordMin <= b.wordMax && b.wordMin <= a.wordMax;
            const bool bitsOverlap = a.bitMin <= b.bitMax && b.bitMin <= a.bitMax;
            if (a.prefix == b.prefix && wordsOverlap && bitsOverlap) {
                return false;
            }
        }
    }
    return true;
}
template <std::size_t N, std::size_t M>
constexpr bool namesHaveRows(const std::array<std::string_view, M> &names, const std::array<DeviceRange, N> &table) {
    for (const auto name : names) {
        bool found = false;
        for (const auto &row : table) {
            found = found || row.prefix == name;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}
// A device text that begins with one row's prefix begins with no other prefix of the table,
// so the rows it selects are exactly the chain of that one prefix.
template <std::size_t N> constexpr bool noPrefixExtendsAnother(const std::array<DeviceRange, N> &table) {
    for (const auto &a : table) {
        for (const auto &b : table) {
            if (a.prefix != b.prefix && b.prefix.starts_with(a.prefix)) {
                return false;
            }
        }
    }
    return true;
}
// The separators of an address text ("#", "@", ".") never stand in a device name, so the
// first "." behind the station part of a parsed address is the first "." of its number.
constexpr bool holdsSeparator(std::string_view name) {
    return name.find_first_of("#@.") != std::string_view::npos;
}
template <std::size_t N> constexpr bool prefixesFreeOfSeparators(const std::array<DeviceRange, N> &table) {
    for (const auto &row : table) {
        if (row.prefix.empty() || holdsSeparator(row.prefix)) {
            return false;
        }
    }
    return true;
}
} // namespace detail

static_assert(detail::boundsOrdered(wordRangeTable) && detail::boundsOrdered(bitRangeTable));
static_assert(detail::radixSupported(wordRangeTable) && detail::radixSupported(bitRangeTable));
static_assert(detail::samePrefixRowsDisjoint(wordRangeTable) && detail::samePrefixRowsDisjoint(bitRangeTable));
static_assert(detail::noPrefixExtendsAnother(wordRangeTable) && detail::noPrefixExtendsAnother(bitRangeTable));
static_assert(detail::prefixesFreeOfSeparators(wordRangeTable) && detail::prefixesFreeOfSeparators(bitRangeTable));
static_assert(detail::namesHaveRows(wordDeviceNames, wordRangeTable) &&
              detail::namesHaveRows(bitDeviceNames, bitRangeTable));
// The register-bit rows stand first and count their bits in 8 bits; the pairs that a
// conversion joins are adjacent.
static_assert(bitSpan(bitRangeTable[0]) == 16 && bitSpan(bitRangeTable[1]) == 16);
static_assert(bitRangeTable[0].bitMin == 0 && bitRangeTable[1].bitMin == 0);
static_assert(wordRangeTable[1].wordMax + 1 == wordRangeTable[0].wordMin);
static_assert(bitRangeTable[1].wordMax + 1 == bitRangeTable[0].wordMin);
static_assert(bitRangeTable[2].bitMax + 1 == bitRangeTable[3].bitMin);
static_assert(wordRangeTable.size() >= 2 && bitRangeTable.size() >= 3);

} // namespace rtuaddr
