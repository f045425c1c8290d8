// Address-browser strings: the texts of the field list and the combination list.
//
// Field text k is the value first + k * step of field 0 in field 0's format.  Combination text
// k holds every real field, the highest first and field 0 last, each preceded by its separator
// unless that is a blank or "+"; field 0 is written with the value 0.  The higher fields step
// like the wheels of an odometer from the values of the device's first address: field 1
// advances by its step and wraps from last to first, carrying one step into field 2, and so on.
//
// Nothing here allocates.  A piece (one field's text) is at most 31 characters, the size of the
// 32-character working buffer it is formatted in.
#pragma once

#include "browser/addr_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace rtuaddr {

// Working buffer of one piece: at most 31 characters and the NUL.
inline constexpr std::size_t fieldTextCapacity = 32;
using FieldTextBuffer = std::array<char, fieldTextCapacity>;

// Room for any combination text written into an empty buffer: up to six real fields, each a
// separator and a piece of at most 31 characters, then the NUL.
inline constexpr std::size_t comboTextCapacity = (fieldSlotCount - 1) * fieldTextCapacity + 1;

// Writes value in a field format into out, NUL-terminated, and returns its length (at most 31).
// The "%[0][width]d" conversions of the tables, with literal text around them, are written
// directly; any other single integer conversion (flags, width, precision, d i u o x X) is
// formatted as printf would and cut at 31 characters; a format of any other kind gives the
// empty text.  The value is passed as printf's int, as a 32-bit host does.
[[nodiscard]] std::size_t formatFieldValue(std::string_view format, std::uint32_t value, FieldTextBuffer &out) noexcept;

// Field text k of a record: first + k * step of field 0 (unsigned 32-bit) in field 0's format.
[[nodiscard]] std::size_t fieldText(const AddrTable &table, std::uint32_t k, FieldTextBuffer &out) noexcept;

// The running values of the combination list, one per real field; value(0) stays 0.
struct ComboCursor {
    std::array<std::uint32_t, fieldSlotCount> values;
    std::size_t fieldCount; // real fields of the record (E)
};

// The cursor at combination 0: each higher field at its value in the device's first address.
[[nodiscard]] ComboCursor firstCombination(const AddrTable &table) noexcept;

// Steps the cursor to the next combination: field 1 advances by its step; then, for fields 1
// upward, a value at or above last wraps to first and carries one step into the next field.
void advanceCombination(const AddrTable &table, ComboCursor &cursor) noexcept;

// Writes the combination text of the cursor from the start of out, NUL-terminated, and returns
// its length.  A text longer than out holds is cut to fit (comboTextCapacity always suffices);
// an empty out is left alone and gives 0.
std::size_t writeCombination(const AddrTable &table, const ComboCursor &cursor, std::span<char> out) noexcept;

// Combination text k, written as writeCombination does.  Steps the cursor k times: to list a
// run of texts, step one cursor with advanceCombination instead.
std::size_t comboText(const AddrTable &table, std::uint32_t k, std::span<char> out) noexcept;

// Fills host-style lists for a record: counts.fieldCount field texts, each replacing what
// fieldTexts[k] held, and counts.comboCount combination texts, each appended to the text that
// comboTexts[k] holds.  A null array leaves that list unwritten; a record with a single real
// field leaves its combination list unwritten; a record marked "no-sup" gets nothing written.
// The host sizes the arrays and their buffers.
void fillBrowserLists(const AddrTable &table, BrowserCounts counts, char *const *fieldTexts,
                      char *const *comboTexts) noexcept;

// The string query for the host: selects the record and fills both lists with the counts of the
// latest successful length query.  No record, or a record marked "no-sup", writes nothing.
void queryBrowserTexts(bool isWord, std::string_view deviceName, char *const *fieldTexts,
                       char *const *comboTexts) noexcept;

} // namespace rtuaddr
