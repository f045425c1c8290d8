// Address text syntax:  [link "#"] [station "@"] prefix number
//   link     any characters up to the first "#" of the text (checked by the encoder only)
//   station  decimal digits up to the first "@" after the link part, value 0..255
//   prefix   a device name of the requested kind ("W"; for bit devices "W" or "B")
//   number   the rest of the text, possibly empty
#pragma once

#include "address/reason.h"
#include "text/text_helpers.h"
#include "catalogue/device_ranges.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace rtuaddr {

// Which table matchDevicePrefix walks: the device-range rows or the device-name list.
enum class PrefixTable : std::uint8_t { Rows, Names };

// Index of the first entry at or after startIndex, in the table selected by which and isWord,
// whose name text begins at position; -1 when none does.  Row indexes and name-list indexes are
// different things: for bit devices name 1 is "B" but row 1 is a "W" row.
// Defined here so that the walks over the rows inline it: the tables hold a handful of
// one-letter names, a plain loop of character compares.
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

// The same with the numeric mode of the table walk: 0 rows, 1 names, any other mode -1.
[[nodiscard]] std::int32_t matchDevicePrefix(std::string_view text, bool isWord, std::int32_t mode,
                                             std::size_t position, std::size_t startIndex) noexcept;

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

struct ParsedAddress {
    Reason reason;             // None when the text parses
    std::size_t errorIndex;    // where in the text the parse stopped on a failure
    StationText station;       // valid from the station stage on (also when the station fails)
    std::int64_t stationValue; // whole decimal value of the station text
    bool hasStationPart;       // the text holds a station part before "@"
    std::size_t stationIndex;  // index of the station part (or of where it would stand)
    std::size_t prefixIndex;   // index of the device prefix in the text
    std::string_view prefix;   // matched device name; empty until a name matched
    std::string_view number;   // the characters after the prefix; empty until a name matched
};

// Splits text into station text, device prefix and number text.  The reasons, in the order they
// are checked: StationNotDecimal, StationOutOfRange, UnknownDevice, NumberTooLong (word devices
// only, more than 5 characters; the exported form skips it when the host gives no number buffer).
// The parse written into a record that holds it, e.g. inside the encoding of a whole address, so
// that it is not copied there; parsed must hold a value-initialised record.
void parseAddressInto(std::string_view text, bool isWord, std::int32_t defaultStation, ParsedAddress &parsed) noexcept;

[[nodiscard]] inline ParsedAddress parseAddress(std::string_view text, bool isWord,
                                                std::int32_t defaultStation) noexcept {
    ParsedAddress parsed{};
    parseAddressInto(text, isWord, defaultStation, parsed);
    return parsed;
}

// True when the reason comes from the station stage, after which only the station text exists.
[[nodiscard]] constexpr bool failedBeforePrefix(Reason reason) noexcept {
    return reason == Reason::StationNotDecimal || reason == Reason::StationOutOfRange;
}

} // namespace rtuaddr
