#include "address/address_parser.h"

#include "text/text_helpers.h"
#include "catalogue/device_ranges.h"

namespace rtuaddr {

namespace {

// Word numbers have at most five digits in five-digit reference numbering.
constexpr std::size_t maxWordNumberLength = 5;

} // namespace

std::int32_t matchDevicePrefix(std::string_view text, bool isWord, std::int32_t mode, std::size_t position,
                               std::size_t startIndex) noexcept {
    if (mode != 0 && mode != 1) {
        return notFound;
    }
    return matchDevicePrefix(text, isWord, mode == 0 ? PrefixTable::Rows : PrefixTable::Names, position, startIndex);
}

void parseAddressInto(std::string_view text, bool isWord, std::int32_t defaultStation, ParsedAddress &parsed) noexcept {
    parsed.reason = Reason::None;

    // A link part is everything before the first "#", when that "#" is not the first character.
    const std::int32_t hash = findChar(text, '#', 0);
    const std::size_t stationStart = hash >= 1 ? static_cast<std::size_t>(hash) + 1 : 0;
    parsed.stationIndex = stationStart;

    // A station part runs up to the first "@" after the link part and must not be empty.
    const std::int32_t at = findChar(text, '@', static_cast<std::int32_t>(stationStart));
    std::size_t position = stationStart;
    if (at > static_cast<std::int32_t>(stationStart)) {
        parsed.hasStationPart = true;
        parsed.station.written = slice(text, stationStart, static_cast<std::size_t>(at) - stationStart);
        position = static_cast<std::size_t>(at) + 1;
        const DecimalDigits station = decimalDigits(parsed.station.written);
        if (!station.allDigits) {
            parsed.reason = Reason::StationNotDecimal;
            parsed.errorIndex = stationStart;
            return;
        }
        parsed.stationValue = station.value;
    } else {
        parsed.station.defaulted = true;
        parsed.station.defaultLength =
            static_cast<std::uint8_t>(formatSigned(defaultStation, parsed.station.defaultChars));
        // The default station's text reads back as the default station itself.
        parsed.stationValue = defaultStation;
    }

    // Judged by the whole value of its digits: 256, 65536 and 4294967297 all fail.
    if (parsed.stationValue < 0 || parsed.stationValue > 255) {
        parsed.reason = Reason::StationOutOfRange;
        parsed.errorIndex = stationStart;
        return;
    }

    parsed.prefixIndex = position;
    const std::int32_t name = matchDevicePrefix(text, isWord, PrefixTable::Names, position, 0);
    if (name == notFound) {
        parsed.reason = Reason::UnknownDevice;
        parsed.errorIndex = position;
        return;
    }
    parsed.prefix = deviceNames(isWord)[static_cast<std::size_t>(name)];
    position += parsed.prefix.size();
    parsed.number = slice(text, position);

    if (isWord && parsed.number.size() > maxWordNumberLength) {
        parsed.reason = Reason::NumberTooLong;
        parsed.errorIndex = position + maxWordNumberLength;
    }
}

} // namespace rtuaddr
