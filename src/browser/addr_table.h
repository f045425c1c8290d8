// Address-browser tables and the length query.
//
// The host's address browser picks an address such as W40001.05 from two lists: the field list
// (the values of the lowest, rightmost component: the bit number of a register bit, or the last
// digit of a register or coil number) and the combination list (one text per combination of the
// higher components, in address order, from the device's first address to its last).  For each
// device name an AddrTable record says how an address is built from components, how each
// component is written, over which values it cycles and where the device's range begins and
// ends.  These records are constant data of their own: they describe the same registers and
// coils as the device-range tables, but nothing links the two.
//
// Library-wide state: the counts of the latest successful length query (lastBrowserCounts()),
// which the string fill reads.  They are the only mutable state of the browser and live in one
// place, addr_table.cpp.  The host makes one call at a time, so they are shared without a lock;
// a length query and the string fill that uses its counts form a pair that no other length
// query may come between.
#pragma once

#include "text/text_helpers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace rtuaddr {

// Slots of a record's field list; the list ends at the first "end" slot, in slot 6 at the latest.
inline constexpr std::size_t fieldSlotCount = 7;
// Longest format text and longest device name a record may hold (8- and 16-byte fields, NUL-padded).
inline constexpr std::size_t maxFieldFormatLength = 7;
inline constexpr std::size_t maxTableNameLength = 15;

// Format of the slot that ends a record's field list.
inline constexpr std::string_view endFormat = "end";
// Format of field 0 of a device that the browser does not support.
inline constexpr std::string_view noSupportFormat = "no-sup";

// One component of an address.  Its cycle is first, first + step, first + 2 * step, ... below
// last; the cycle size is (last - first) / step, truncated.  All values are unsigned 32-bit.
struct AddrTableField {
    std::string_view format;  // printf-style format with one integer conversion, "end" or "no-sup"
    std::uint32_t first;      // least value of the cycle: the value a component takes when it wraps
    std::uint32_t last;       // bound of the cycle, exclusive: a component that reaches it wraps
    std::uint32_t step;       // distance between consecutive values
    std::uint32_t rangeStart; // value of the component in the device's first address
    std::uint32_t rangeEnd;   // value of the component in the device's last address
    std::int32_t separator;   // low 8 bits: character written before the component; ' ' and '+' write none
};

// The description of one device.  Slot 0 is the lowest (rightmost) component, slots 1 upward
// the higher ones, each further to the left.  Slots after the "end" slot are all zero.
struct AddrTable {
    std::string_view name; // device name, compared exactly (case-sensitive, whole text)
    std::array<AddrTableField, fieldSlotCount> fields;
};

// Word devices: registers W30001..W65535.  Field 1 is the register number without its last digit
// (3000..6553, four digits), field 0 the last digit.  Field 0 cycles over 0..5 only (last 6), so
// the word field list has six entries; the first address ends in 1, the last in 5.
// Columns: format, cycle first/last (exclusive)/step, value in the first and last address, separator.
// clang-format off
inline constexpr std::array<AddrTable, 1> wordAddrTable{{
    {.name = "W", .fields = {{
        {.format = "%01d", .first = 0, .last = 6,    .step = 1, .rangeStart = 1,    .rangeEnd = 5,    .separator = ' '}, // last digit of the register
        {.format = "%04d", .first = 0, .last = 6554, .step = 1, .rangeStart = 3000, .rangeEnd = 6553, .separator = ' '}, // register without its last digit
        {.format = "end",  .first = 0, .last = 0,    .step = 0, .rangeStart = 0,    .rangeEnd = 0,    .separator = 0},
    }}},
}};

// Bit devices, in this order:
//   "B": coils and discrete inputs B00001..B20000.  Field 1 is the number without its last digit
//        (0..2000, four digits), field 0 the last digit 0..9; first address ends in 1, last in 0.
//   "W": register bits W30001.00..W65535.15.  Field 1 is the register (30001..65535, five digits,
//        cycle up to 65536), field 0 the bit number 00..15 written after ".".
inline constexpr std::array<AddrTable, 2> bitAddrTable{{
    {.name = "B", .fields = {{
        {.format = "%01d", .first = 0, .last = 10,    .step = 1, .rangeStart = 1,     .rangeEnd = 0,     .separator = ' '}, // last digit of the coil or input
        {.format = "%04d", .first = 0, .last = 3000,  .step = 1, .rangeStart = 0,     .rangeEnd = 2000,  .separator = ' '}, // coil or input without its last digit
        {.format = "end",  .first = 0, .last = 0,     .step = 0, .rangeStart = 0,     .rangeEnd = 0,     .separator = 0},
    }}},
    {.name = "W", .fields = {{
        {.format = "%02d", .first = 0, .last = 16,    .step = 1, .rangeStart = 0,     .rangeEnd = 15,    .separator = '.'}, // bit of the register
        {.format = "%05d", .first = 0, .last = 65536, .step = 1, .rangeStart = 30001, .rangeEnd = 65535, .separator = ' '}, // register
        {.format = "end",  .first = 0, .last = 0,     .step = 0, .rangeStart = 0,     .rangeEnd = 0,     .separator = 0},
    }}},
}};
// clang-format on

// The table of a device kind: nonzero isWord selects wordAddrTable, zero bitAddrTable.
[[nodiscard]] constexpr std::span<const AddrTable> addrTables(bool isWord) noexcept {
    return isWord ? std::span<const AddrTable>(wordAddrTable) : std::span<const AddrTable>(bitAddrTable);
}

// The first record of the kind's table whose name equals deviceName byte for byte, or nullptr.
// The pointer refers to constant storage and stays valid for the life of the library.
[[nodiscard]] constexpr const AddrTable *findAddrTable(bool isWord, std::string_view deviceName) noexcept {
    for (const AddrTable &table : addrTables(isWord)) {
        if (table.name == deviceName) {
            return &table;
        }
    }
    return nullptr;
}

[[nodiscard]] constexpr bool isEndField(const AddrTableField &field) noexcept {
    return field.format == endFormat;
}

// True for a device whose field 0 marks it as not supported by the browser.
[[nodiscard]] constexpr bool isUnsupported(const AddrTable &table) noexcept {
    return table.fields[0].format == noSupportFormat;
}

// Number of real fields E: the slot of the first "end" (the real fields are slots 0..E-1).
[[nodiscard]] constexpr std::size_t realFieldCount(const AddrTable &table) noexcept {
    std::size_t count = 0;
    while (count < fieldSlotCount && !isEndField(table.fields[count])) {
        ++count;
    }
    return count;
}

// Character written before a field's text, from the low 8 bits of its separator.
[[nodiscard]] constexpr char separatorChar(const AddrTableField &field) noexcept {
    return static_cast<char>(static_cast<std::uint8_t>(static_cast<std::uint32_t>(field.separator) & 0xFFU));
}

// True when a separator character is written: a blank or "+" means none.
[[nodiscard]] constexpr bool writesSeparator(const AddrTableField &field) noexcept {
    const char c = separatorChar(field);
    return c != ' ' && c != '+';
}

// Size of a field's cycle, (last - first) / step in unsigned 32-bit arithmetic.
[[nodiscard]] constexpr std::uint32_t cycleSize(const AddrTableField &field) noexcept {
    return field.step == 0 ? 0 : (field.last - field.first) / field.step;
}

// Position of a value of a field within its cycle, (value - first) / step, wrapping modulo 2^32.
[[nodiscard]] constexpr std::uint32_t cyclePosition(const AddrTableField &field, std::uint32_t value) noexcept {
    return field.step == 0 ? 0 : (value - field.first) / field.step;
}

// Weight of higher field f in a combination position: the product of the cycle sizes of fields
// 1..f-1 (1 for field 1).  Field 0 never takes part.
[[nodiscard]] constexpr std::uint32_t comboWeight(const AddrTable &table, std::size_t field) noexcept {
    std::uint32_t weight = 1;
    for (std::size_t lower = 1; lower < field && lower < fieldSlotCount; ++lower) {
        weight *= cycleSize(table.fields[lower]);
    }
    return weight;
}

// Width of a field's format: the decimal value of the two characters after its first
// character ("%04d" has width 4, "%02d" width 2).
[[nodiscard]] constexpr std::int32_t formatWidth(std::string_view format) noexcept {
    // Two digits, as every format of the tables has them, read directly.
    if (format.size() >= 3 && isDecimalDigit(format[1]) && isDecimalDigit(format[2])) {
        return (format[1] - '0') * 10 + (format[2] - '0');
    }
    return format.size() < 2 ? 0 : decimalValue(slice(format, 1, 2));
}

// What the index reads of a record's formats, worked out once: each real field's radix and
// width, and each higher field's weight in a combination position.
struct RecordLayout {
    std::size_t fieldCount;                           // real fields E
    std::array<std::uint32_t, fieldSlotCount> radix;  // radix each format names
    std::array<std::int32_t, fieldSlotCount> width;   // width of each format
    std::array<std::uint32_t, fieldSlotCount> weight; // comboWeight of each higher field
};

[[nodiscard]] constexpr RecordLayout recordLayout(const AddrTable &table) noexcept {
    RecordLayout layout{.fieldCount = realFieldCount(table), .radix = {}, .width = {}, .weight = {}};
    for (std::size_t f = 0; f < layout.fieldCount; ++f) {
        layout.radix[f] = formatRadix(table.fields[f].format);
        layout.width[f] = formatWidth(table.fields[f].format);
        layout.weight[f] = comboWeight(table, f);
    }
    return layout;
}

template <std::size_t N>
[[nodiscard]] constexpr std::array<RecordLayout, N> recordLayouts(const std::array<AddrTable, N> &tables) noexcept {
    std::array<RecordLayout, N> layouts{};
    for (std::size_t i = 0; i < N; ++i) {
        layouts[i] = recordLayout(tables[i]);
    }
    return layouts;
}

inline constexpr std::array<RecordLayout, wordAddrTable.size()> wordAddrLayouts = recordLayouts(wordAddrTable);
inline constexpr std::array<RecordLayout, bitAddrTable.size()> bitAddrLayouts = recordLayouts(bitAddrTable);

// The records and their layouts of a device kind fixed at compile time, so that a query
// compiled for one record reads its formats, steps and first values as constants of the code.
template <bool isWord> [[nodiscard]] constexpr const auto &addrTableRecords() noexcept {
    if constexpr (isWord) {
        return wordAddrTable;
    } else {
        return bitAddrTable;
    }
}

template <bool isWord> [[nodiscard]] constexpr const auto &addrTableLayouts() noexcept {
    if constexpr (isWord) {
        return wordAddrLayouts;
    } else {
        return bitAddrLayouts;
    }
}

// What the length query reports for one record.
struct BrowserLengths {
    std::uint32_t fieldCount;      // entries of the field list: the cycle size of field 0
    std::uint32_t comboCount;      // entries of the combination list, first to last address
    std::uint32_t firstFieldIndex; // field-list position of field 0's value in the first address
    std::uint32_t lastFieldIndex;  // field-list position of field 0's value in the last address
};

// The two lengths of a supported record; a record with a single real field has one combination.
[[nodiscard]] constexpr BrowserLengths browserLengths(const AddrTable &table) noexcept {
    const AddrTableField &lowest = table.fields[0];
    std::uint32_t comboCount = 0;
    const std::size_t fields = realFieldCount(table);
    for (std::size_t f = 1; f < fields; ++f) {
        const AddrTableField &field = table.fields[f];
        if (field.step == 0) {
            continue; // a record that breaks the invariants; none of the tables does
        }
        comboCount += ((field.rangeEnd - field.rangeStart) / field.step) * comboWeight(table, f);
    }
    return {.fieldCount = cycleSize(lowest),
            .comboCount = comboCount + 1,
            .firstFieldIndex = cyclePosition(lowest, lowest.rangeStart),
            .lastFieldIndex = cyclePosition(lowest, lowest.rangeEnd)};
}

// The library-wide counts that the string fill uses: how many field and combination texts it writes.
struct BrowserCounts {
    std::uint32_t fieldCount;
    std::uint32_t comboCount;
};

// Outcome of the length query, as the export maps it: Found 1, NoRecord 1 (counts 0, index
// outputs untouched), Unsupported -1 (counts 0, nothing else written).
enum class LengthOutcome : std::uint8_t { Found, NoRecord, Unsupported };

struct LengthQuery {
    LengthOutcome outcome;
    BrowserLengths lengths; // all 0 unless outcome is Found
};

// The length query for the host: selects the record and, only when it is found and supported,
// stores its counts as the library-wide counts that the next string fill uses.
[[nodiscard]] LengthQuery queryBrowserLengths(bool isWord, std::string_view deviceName) noexcept;

// The same for a record already selected (nullptr: no record).
[[nodiscard]] LengthQuery recordLengthQuery(const AddrTable *table) noexcept;

// The counts left by the latest successful queryBrowserLengths (both 0 before the first).
[[nodiscard]] BrowserCounts lastBrowserCounts() noexcept;

namespace detail {
[[nodiscard]] constexpr bool isZeroField(const AddrTableField &field) noexcept {
    return field.format.empty() && field.first == 0 && field.last == 0 && field.step == 0 && field.rangeStart == 0 &&
           field.rangeEnd == 0 && field.separator == 0;
}

// A record keeps: a name of 1..15 characters; a real field 0; one to six real fields followed
// by "end" and zero slots; "no-sup" in field 0 only; every real field a separator character
// other than NUL (a NUL would end the text it is written into), a format of at most 7
// characters with a width of 1..15 and a radix letter, a nonzero step, a cycle of at least one
// value, and first/last-address values inside the cycle and on its steps.
[[nodiscard]] constexpr bool recordWellFormed(const AddrTable &table) noexcept {
    if (table.name.empty() || table.name.size() > maxTableNameLength) {
        return false;
    }
    const std::size_t fields = realFieldCount(table);
    if (fields == 0 || fields >= fieldSlotCount) {
        return false;
    }
    for (std::size_t f = fields + 1; f < fieldSlotCount; ++f) {
        if (!isZeroField(table.fields[f])) {
            return false;
        }
    }
    for (std::size_t f = 0; f < fields; ++f) {
        const AddrTableField &field = table.fields[f];
        if (f > 0 && field.format == noSupportFormat) {
            return false;
        }
        if (field.format == noSupportFormat) {
            continue;
        }
        const std::int32_t width = formatWidth(field.format);
        if (separatorChar(field) == '\0' || field.format.size() > maxFieldFormatLength || width < 1 || width > 15 ||
            formatRadix(field.format) == 0 || field.step == 0 || field.first >= field.last || cycleSize(field) == 0) {
            return false;
        }
        for (const std::uint32_t value : {field.rangeStart, field.rangeEnd}) {
            if (value < field.first || value >= field.last || (value - field.first) % field.step != 0) {
                return false;
            }
        }
    }
    return true;
}

template <std::size_t N> [[nodiscard]] constexpr bool tableWellFormed(const std::array<AddrTable, N> &tables) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!recordWellFormed(tables[i])) {
            return false;
        }
        for (std::size_t j = i + 1; j < N; ++j) {
            if (tables[i].name == tables[j].name) {
                return false; // a later record of the same name could never be selected
            }
        }
    }
    return true;
}
} // namespace detail

static_assert(detail::tableWellFormed(wordAddrTable));
static_assert(detail::tableWellFormed(bitAddrTable));
static_assert(wordAddrTable[0].name == "W" && bitAddrTable[0].name == "B" && bitAddrTable[1].name == "W");

} // namespace rtuaddr
