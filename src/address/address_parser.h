// Address text syntax:  [link "#"] [station "@"] prefix number
//   link     any characters up to the first "#" of the text (checked by the encoder only)
//   station  decimal digits up to the first "@" after the link part, value 0..255
//   prefix   a device name of the requested kind ("W"; for bit devices "W" or "B")
//   number   the rest of the text, possibly empty
#pragma once

#include "address/reason.h"
#include "catalogue/device_ranges.h"
#include "text/separator_scan.h"
#include "text/text_helpers.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace rtuaddr {

// Which table matchDevicePrefix walks: the device-range rows or the device-name list.
enum class PrefixTable : std::uint8_t { Rows, Names };

// Index of the first entry at or after startIndex, in the table selected by which and isWord,
// whose name text begins at position; -1 when none does.  Row indexes and name-list indexes are
// different things: for bit devices name 1 is "B" but row 1 is a "W" row.
[[nodiscard]] constexpr std::int32_t matchDevicePrefix(std::string_view text, bool isWord, PrefixTable which,
                                                       std::size_t position, std::size_t startIndex) noexcept {
    if (position > text.size()) {
        return notFound;
    }
    if (which == PrefixTable::Rows) {
        const auto rows = rangeTable(isWord);
        for (std::size_t i = startIndex; i < rows.size(); ++i) {
            if (holdsAt(text, rows[i].prefix, position)) {
                return static_cast<std::int32_t>(i);
            }
        }
        return notFound;
    }
    const auto names = deviceNames(isWord);
    for (std::size_t i = startIndex; i < names.size(); ++i) {
        if (holdsAt(text, names[i], position)) {
            return static_cast<std::int32_t>(i);
        }
    }
    return notFound;
}

// The first device name of the kind that text holds at position, or the empty view; the kind
// fixed at compile time, so that the name list is a constant of the code.
template <bool isWord>
[[nodiscard]] constexpr std::string_view deviceNameOf(std::string_view text, std::size_t position) noexcept {
    const std::int32_t name = matchDevicePrefix(text, isWord, PrefixTable::Names, position, 0);
    return name == notFound ? std::string_view{} : deviceNames(isWord)[static_cast<std::size_t>(name)];
}

// The same with the numeric mode of the table walk: 0 rows, 1 names, any other mode -1.
[[nodiscard]] std::int32_t matchDevicePrefix(std::string_view text, bool isWord, std::int32_t mode,
                                             std::size_t position, std::size_t startIndex) noexcept;

// What every caller of the parser reads: the verdict and the three pieces.
struct AddressPieces {
    Reason reason;                // None when the text parses
    bool hasStationPart;          // the text holds a station part before "@"
    std::string_view stationPart; // the station part as written; set when hasStationPart
    std::int32_t stationValue;    // its decimal value (saturating far above 255), or the default station
    std::string_view prefix;      // matched device name; set from the prefix stage on
    std::string_view number;      // the characters after the prefix; set from the prefix stage on
    std::size_t numberDot;        // index in number of its first ".", or noPosition
};

// Station text as the parser gives it: the station part as written, or the default station
// written with "%d".  Held by value so that it outlives nothing it points to.
struct StationText {
    std::array<char, 12> defaultChars; // "%d" of the default station when no part is written
    std::string_view written;          // the station part as written; empty when defaulted
    std::uint8_t defaultLength;
    bool defaulted;
};

[[nodiscard]] constexpr std::string_view stationView(const StationText &station) noexcept {
    return station.defaulted ? std::string_view(station.defaultChars.data(), station.defaultLength) : station.written;
}

// The parse with everything the tool explains a refusal by.
struct ParsedAddress : AddressPieces {
    std::size_t errorIndex;   // where in the text the parse stopped on a failure
    StationText station;      // valid from the station stage on (also when the station fails)
    std::size_t stationIndex; // index of the station part (or of where it would stand)
    std::size_t prefixIndex;  // index of the device prefix in the text
};

template <Diagnostics diagnostics>
using ParseRecord = std::conditional_t<diagnostics == Diagnostics::Full, ParsedAddress, AddressPieces>;

// Splits the address that begins at index from of a scanned text into station text, device
// prefix and number text.  level is the number of "#"s of the text before from (the encoder's
// own link part): the address's link part ends at the first "#" at or after from.  Positions
// in the record count from from.  The reasons, in the order they are checked:
// StationNotDecimal, StationOutOfRange, UnknownDevice, NumberTooLong (word devices only, more
// than 5 characters; the exported form skips it when the host gives no number buffer).
template <Diagnostics diagnostics>
void parsePieces(std::string_view text, const SeparatorScan &scan, std::size_t from, std::size_t level, bool isWord,
                 std::int32_t defaultStation, ParseRecord<diagnostics> &parsed) noexcept;

extern template void parsePieces<Diagnostics::Verdict>(std::string_view, const SeparatorScan &, std::size_t,
                                                       std::size_t, bool, std::int32_t, AddressPieces &) noexcept;
extern template void parsePieces<Diagnostics::Full>(std::string_view, const SeparatorScan &, std::size_t, std::size_t,
                                                    bool, std::int32_t, ParsedAddress &) noexcept;

// The whole parse of a text, for the tool and the tests.
[[nodiscard]] ParsedAddress parseAddress(std::string_view text, bool isWord, std::int32_t defaultStation) noexcept;

// True when the reason comes from the station stage, after which only the station text exists.
[[nodiscard]] constexpr bool failedBeforePrefix(Reason reason) noexcept {
    return reason == Reason::StationNotDecimal || reason == Reason::StationOutOfRange;
}

} // namespace rtuaddr
