#include "address/address_parser.h"

#include "catalogue/device_ranges.h"
#include "text/separator_scan.h"
#include "text/text_helpers.h"

namespace rtuaddr {

namespace {

// Word numbers have at most five digits in five-digit reference numbering.
constexpr std::size_t maxWordNumberLength = 5;

template <Diagnostics diagnostics>
void refuse(ParseRecord<diagnostics> &parsed, Reason reason, [[maybe_unused]] std::size_t errorIndex) noexcept {
    parsed.reason = reason;
    if constexpr (diagnostics == Diagnostics::Full) {
        parsed.errorIndex = errorIndex;
    }
}

} // namespace

std::int32_t matchDevicePrefix(std::string_view text, bool isWord, std::int32_t mode, std::size_t position,
                               std::size_t startIndex) noexcept {
    if (mode != 0 && mode != 1) {
        return notFound;
    }
    return matchDevicePrefix(text, isWord, mode == 0 ? PrefixTable::Rows : PrefixTable::Names, position, startIndex);
}

template <Diagnostics diagnostics>
void parsePieces(std::string_view text, const SeparatorScan &scan, std::size_t from, std::size_t level, bool isWord,
                 std::int32_t defaultStation, ParseRecord<diagnostics> &parsed) noexcept {
    constexpr bool full = diagnostics == Diagnostics::Full;
    parsed.reason = Reason::None;

    // A link part is everything before the first "#", when that "#" is not the first character.
    const std::size_t hash = scan.hash[level];
    const bool linked = hash != noPosition && hash > from;
    const std::size_t stationStart = linked ? hash + 1 : from;
    // The "@" and "." that count are those behind the link part's "#".
    const std::size_t stretch = linked ? level + 1 : level;
    if constexpr (full) {
        parsed.stationIndex = stationStart - from;
    }

    // A station part runs up to the first "@" after the link part and must not be empty.
    const std::size_t at = scan.at[stretch];
    std::size_t position = stationStart;
    parsed.hasStationPart = at != noPosition && at > stationStart;
    if (parsed.hasStationPart) {
        parsed.stationPart = slice(text, stationStart, at - stationStart);
        position = at + 1;
        if constexpr (full) {
            parsed.station.written = parsed.stationPart;
            parsed.station.defaulted = false;
        }
        const DecimalDigits station = decimalDigits(parsed.stationPart);
        if (!station.allDigits) {
            refuse<diagnostics>(parsed, Reason::StationNotDecimal, stationStart - from);
            return;
        }
        parsed.stationValue = static_cast<std::int32_t>(station.value);
    } else {
        // The default station's text reads back as the default station itself.
        parsed.stationValue = defaultStation;
        if constexpr (full) {
            parsed.station.defaulted = true;
            parsed.station.defaultLength =
                static_cast<std::uint8_t>(formatSigned(defaultStation, parsed.station.defaultChars));
        }
    }

    // Judged by the whole value of its digits: 256, 65536 and 4294967297 all fail.
    if (parsed.stationValue < 0 || parsed.stationValue > 255) {
        refuse<diagnostics>(parsed, Reason::StationOutOfRange, stationStart - from);
        return;
    }

    if constexpr (full) {
        parsed.prefixIndex = position - from;
    }
    parsed.prefix = isWord ? deviceNameOf<true>(text, position) : deviceNameOf<false>(text, position);
    if (parsed.prefix.empty()) {
        refuse<diagnostics>(parsed, Reason::UnknownDevice, position - from);
        return;
    }
    position += parsed.prefix.size();
    parsed.number = slice(text, position);
    // Station digits, "@" and device names hold no ".": the first "." behind the station start
    // is the first of the number.
    const std::size_t dot = scan.dot[stretch];
    parsed.numberDot = dot == noPosition ? noPosition : dot - position;

    if (isWord && parsed.number.size() > maxWordNumberLength) {
        refuse<diagnostics>(parsed, Reason::NumberTooLong, position - from + maxWordNumberLength);
    }
}

template void parsePieces<Diagnostics::Verdict>(std::string_view, const SeparatorScan &, std::size_t, std::size_t, bool,
                                                std::int32_t, AddressPieces &) noexcept;
template void parsePieces<Diagnostics::Full>(std::string_view, const SeparatorScan &, std::size_t, std::size_t, bool,
                                             std::int32_t, ParsedAddress &) noexcept;

ParsedAddress parseAddress(std::string_view text, bool isWord, std::int32_t defaultStation) noexcept {
    ParsedAddress parsed{};
    parsePieces<Diagnostics::Full>(text, scanSeparators(text), 0, 0, isWord, defaultStation, parsed);
    return parsed;
}

} // namespace rtuaddr
