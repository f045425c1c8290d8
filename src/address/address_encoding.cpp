#include "address/address_encoding.h"

#include "text/text_helpers.h"
#include "catalogue/device_ranges.h"

namespace rtuaddr {

namespace {

// The link, station, prefix and number pieces each fit a work area of 20 characters with NUL.
constexpr std::size_t maxPieceLength = 19;

constexpr char upperCase(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::size_t leadingBlanks(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    return i;
}

// Marks encoded as refused.  The refusals change the one record in place, so that every
// return of the encoding hands back the same object and it is built where the caller keeps it.
void refuse(EncodedAddress &encoded, Reason reason, std::size_t errorIndex) noexcept {
    encoded.reason = reason;
    encoded.errorIndex = errorIndex;
}

// The encoding of text from textStart on, the leading blanks before it already counted.  The
// parse and the walk are inlined into it (across files when the build optimises at link time),
// so that a caller reading only the reason and the bytes leaves the rest of the record unbuilt.
[[gnu::flatten]] EncodedAddress encodeFrom(std::string_view text, std::size_t textStart, std::uint8_t defaultLink,
                                           std::uint8_t defaultStation, std::uint8_t dataType,
                                           std::uint32_t count) noexcept {
    EncodedAddress encoded{};
    encoded.textStart = textStart;
    const std::string_view t = slice(text, encoded.textStart);
    const bool isWord = dataType != 0;
    // Computed in 64 bits: a count of billions of items must fail, not wrap into a small run.
    const std::uint64_t words = static_cast<std::uint64_t>(count) * wordsPerItem(dataType);

    const std::int32_t hash = findChar(t, '#', 0);
    if (hash >= 1) {
        const auto linkText = slice(t, 0, static_cast<std::size_t>(hash));
        const DecimalDigits link = decimalDigits(linkText);
        if (!link.allDigits) {
            refuse(encoded, Reason::LinkNotDecimal, 0);
            return encoded;
        }
        if (linkText.size() > maxPieceLength) {
            refuse(encoded, Reason::LinkTooLong, 0);
            return encoded;
        }
        encoded.linkNumber = link.value;
    } else {
        encoded.linkNumber = defaultLink;
    }
    if (encoded.linkNumber < 0 || encoded.linkNumber > 255) {
        refuse(encoded, Reason::LinkOutOfRange, 0);
        return encoded;
    }

    // The rest starts behind the first "#", also when that "#" is the first character.
    const std::size_t restStart = hash >= 0 ? static_cast<std::size_t>(hash) + 1 : 0;
    const std::string_view rest = slice(t, restStart);
    parseAddressInto(rest, isWord, defaultStation, encoded.parsed);
    const ParsedAddress &parsed = encoded.parsed;
    if (parsed.hasStationPart && parsed.station.written.size() > maxPieceLength) {
        refuse(encoded, Reason::StationTooLong, restStart + parsed.stationIndex);
        return encoded;
    }
    if (parsed.reason != Reason::None) {
        refuse(encoded, parsed.reason, restStart + parsed.errorIndex);
        return encoded;
    }
    const std::size_t numberStart = restStart + parsed.prefixIndex + parsed.prefix.size();
    if (parsed.number.size() > maxPieceLength) {
        refuse(encoded, Reason::NumberWorkAreaTooLong, numberStart + maxPieceLength);
        return encoded;
    }

    resolveRangeInto(parsed.prefix, parsed.number, isWord, {.joinAdjacentAreas = false, .wordCount = words},
                     encoded.range);
    const RangeResolution &range = encoded.range;
    if (range.reason != Reason::None) {
        refuse(encoded, range.reason, numberStart + range.errorIndex);
        return encoded;
    }

    const DeviceRange &row = rangeTable(isWord)[range.rowIndex];
    // Coils and inputs are numbered from 1 in the text and from 0 on the wire.
    const std::uint32_t bitField = range.rowIndex >= registerBitRowCount ? range.bitPart - 1 : range.bitPart;
    encoded.bytes = {
        static_cast<std::uint8_t>(encoded.linkNumber & 0x7F),
        static_cast<std::uint8_t>(parsed.stationValue),
        row.code,
        static_cast<std::uint8_t>(range.wordPart & 0xFF),
        static_cast<std::uint8_t>((range.wordPart >> 8) & 0xFF),
        static_cast<std::uint8_t>(bitField & 0xFF),
        static_cast<std::uint8_t>((bitField >> 8) & 0xFF),
    };
    encoded.reason = Reason::None;
    return encoded;
}

} // namespace

EncodedAddress encodeUpperCased(std::string_view text, std::uint8_t defaultLink, std::uint8_t defaultStation,
                                std::uint8_t dataType, std::uint32_t count) noexcept {
    return encodeFrom(text, leadingBlanks(text), defaultLink, defaultStation, dataType, count);
}

EncodedAddress encodeAddress(std::span<char> text, std::uint8_t defaultLink, std::uint8_t defaultStation,
                             std::uint8_t dataType, std::uint32_t count) noexcept {
    const std::size_t start = leadingBlanks(std::string_view(text.data(), text.size()));
    for (std::size_t i = start; i < text.size(); ++i) {
        text[i] = upperCase(text[i]);
    }
    return encodeFrom(std::string_view(text.data(), text.size()), start, defaultLink, defaultStation, dataType, count);
}

} // namespace rtuaddr
