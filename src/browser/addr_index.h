// Address-browser index: where an address stands in the two browser lists.
//
// The address text is a station part, "@", then the device name and the number text, as in
// 1@W40001 or 1@W40001.05; without "@" the station part is empty.  The number text splits into
// the lowest part (field 0) and the higher part (the higher fields, highest first).  Nothing is
// compared with a cycle or a range: a value below the first address wraps modulo 2^32, so with
// step 1 the combination index read as signed is the negative distance from the first
// combination.  No state, no allocation; the text is never modified.
#pragma once

#include "browser/addr_table.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rtuaddr {

// Work-area limits: longer texts are cut to their first characters, never read past.
inline constexpr std::size_t indexStationLimit = 7;    // station part before "@"
inline constexpr std::size_t indexRestLimit = 63;      // text after "@"
inline constexpr std::size_t indexNumberLimit = 31;    // number text after the device name
inline constexpr std::size_t indexPartLimit = 15;      // lowest part, and higher part
inline constexpr std::size_t indexComponentLimit = 31; // one higher component

struct BrowserIndex {
    bool found;                  // a record matched; fieldIndex and comboIndex are set
    std::uint16_t stationNumber; // low 16 bits of the decimal value of the station part, always set
    std::uint32_t fieldIndex;    // position in the field list (may lie beyond it)
    std::uint32_t comboIndex;    // position in the combination list, wrapping modulo 2^32
};

// Positions of a number text (the text after the device name) in a record's two lists.
struct RecordIndex {
    std::uint32_t fieldIndex;
    std::uint32_t comboIndex;
};

// Splits numberText (cut at indexNumberLimit) by the record's fields and gives its positions.
// Choices where the text leaves the split open: a record whose field 0 has a separator (bit
// "W") and a number text without it has an empty lowest part (field index 0) and the whole
// number text as its higher part; a number text shorter than field 0's width is all lowest
// part, with an empty higher part.
[[nodiscard]] RecordIndex recordIndex(const AddrTable &table, std::string_view numberText) noexcept;

// The index query.  The record is the first of the kind's table whose name equals deviceName
// and with whose name the text after "@" begins; the rest of that text is split by recordIndex.
// A record marked "no-sup" counts as no record: only the station number is set.
[[nodiscard]] BrowserIndex browserIndex(std::string_view addressText, bool isWord,
                                        std::string_view deviceName) noexcept;

// The index query of an address text of the common form, read in one pass: a station part of
// 1 to 5 decimal digits, "@", the record's name, and a number of decimal digits only, with the
// record's field-0 separator between its two parts where field 0 has one ("40001.05" for the bit
// "W" record), each part no longer than its field's width.  Taken only for records of two real
// fields in decimal formats.  True when the text is of that form and a record matched: result
// then holds what browserIndex gives for the same texts.  False for every other text, which is
// left to browserIndex.  deviceName is NUL-terminated and read up to its NUL at most.
[[nodiscard]] bool commonBrowserIndex(const char *addressText, bool isWord, const char *deviceName,
                                      BrowserIndex &result) noexcept;

} // namespace rtuaddr
