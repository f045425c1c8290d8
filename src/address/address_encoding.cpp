#include "address/address_encoding.h"

#include "address/common_encoding.h"
#include "address/common_form.h"
#include "catalogue/device_ranges.h"
#include "text/separator_scan.h"
#include "text/text_helpers.h"

namespace rtuaddr {

namespace {

// The link, station, prefix and number pieces each fit a work area of 20 characters with NUL.
constexpr std::size_t maxPieceLength = 19;

template <Diagnostics diagnostics>
void refuse(EncodingRecord<diagnostics> &encoded, Reason reason, [[maybe_unused]] std::size_t errorIndex) noexcept {
    encoded.reason = reason;
    if constexpr (diagnostics == Diagnostics::Full) {
        encoded.errorIndex = errorIndex;
    }
}

} // namespace

template <Diagnostics diagnostics>
void encodeScanned(std::string_view t, const SeparatorScan &scan, std::uint8_t defaultLink, std::uint8_t defaultStation,
                   std::uint8_t dataType, std::uint32_t count, EncodingRecord<diagnostics> &encoded) noexcept {
    const bool isWord = dataType != 0;
    // Computed in 64 bits: a count of billions of items must fail, not wrap into a small run.
    const std::uint64_t words = static_cast<std::uint64_t>(count) * wordsPerItem(dataType);

    const std::size_t hash = scan.hash[0];
    if (hash != noPosition && hash >= 1) {
        const std::string_view linkText = slice(t, 0, hash);
        const DecimalDigits link = decimalDigits(linkText);
        if (!link.allDigits) {
            refuse<diagnostics>(encoded, Reason::LinkNotDecimal, 0);
            return;
        }
        if (linkText.size() > maxPieceLength) {
            refuse<diagnostics>(encoded, Reason::LinkTooLong, 0);
            return;
        }
        encoded.linkNumber = static_cast<std::int32_t>(link.value);
    } else {
        encoded.linkNumber = defaultLink;
    }
    if (encoded.linkNumber > 255) {
        refuse<diagnostics>(encoded, Reason::LinkOutOfRange, 0);
        return;
    }

    // The rest starts behind the first "#", also when that "#" is the first character; its own
    // link part ends at the second "#".
    const bool hasHash = hash != noPosition;
    const std::size_t restStart = hasHash ? hash + 1 : 0;
    parsePieces<diagnostics>(t, scan, restStart, hasHash ? 1 : 0, isWord, defaultStation, encoded.parsed);
    const auto &parsed = encoded.parsed;
    std::size_t stationIndex = 0;
    std::size_t parseErrorIndex = 0;
    std::size_t prefixIndex = 0;
    if constexpr (diagnostics == Diagnostics::Full) {
        stationIndex = parsed.stationIndex;
        parseErrorIndex = parsed.errorIndex;
        prefixIndex = parsed.prefixIndex;
    }
    if (parsed.hasStationPart && parsed.stationPart.size() > maxPieceLength) {
        refuse<diagnostics>(encoded, Reason::StationTooLong, restStart + stationIndex);
        return;
    }
    if (parsed.reason != Reason::None) {
        refuse<diagnostics>(encoded, parsed.reason, restStart + parseErrorIndex);
        return;
    }
    const std::size_t numberStart = restStart + prefixIndex + parsed.prefix.size();
    if (parsed.number.size() > maxPieceLength) {
        refuse<diagnostics>(encoded, Reason::NumberWorkAreaTooLong, numberStart + maxPieceLength);
        return;
    }

    walkRanges<diagnostics>(parsed.prefix, readNumberText(parsed.number), isWord,
                            {.joinAdjacentAreas = false, .wordCount = words}, encoded.range);
    if (encoded.range.reason != Reason::None) {
        std::size_t rangeErrorIndex = 0;
        if constexpr (diagnostics == Diagnostics::Full) {
            rangeErrorIndex = encoded.range.errorIndex;
        }
        refuse<diagnostics>(encoded, encoded.range.reason, numberStart + rangeErrorIndex);
        return;
    }
    encoded.reason = Reason::None;
}

template void encodeScanned<Diagnostics::Verdict>(std::string_view, const SeparatorScan &, std::uint8_t, std::uint8_t,
                                                  std::uint8_t, std::uint32_t,
                                                  Encoding<Diagnostics::Verdict> &) noexcept;
template void encodeScanned<Diagnostics::Full>(std::string_view, const SeparatorScan &, std::uint8_t, std::uint8_t,
                                               std::uint8_t, std::uint32_t, EncodedAddress &) noexcept;

void encodeHostText(char *text, std::uint8_t defaultLink, std::uint8_t defaultStation, std::uint8_t dataType,
                    std::uint32_t count, Encoding<Diagnostics::Verdict> &encoded) noexcept {
    while (*text == ' ') {
        ++text;
    }
    const SeparatorScan scan = scanSeparators<true, TextEnd::Nul>(text, 0);
    encodeScanned<Diagnostics::Verdict>({text, scan.length}, scan, defaultLink, defaultStation, dataType, count,
                                        encoded);
}

namespace {

template <bool isWord>
bool encodeCommonForm(char *t, std::uint8_t defaultLink, std::uint8_t defaultStation, std::uint8_t dataType,
                      std::uint32_t count, std::uint8_t *bytes) noexcept {
    AddrDataParts parts;         // NOLINT(cppcoreguidelines-pro-type-member-init): set when the form is accepted
    detail::CommonExtent extent; // NOLINT(cppcoreguidelines-pro-type-member-init): set when the form is accepted
    if (!detail::commonParts<isWord>(t, defaultLink, defaultStation, dataType, count, parts, extent)) {
        return false;
    }
    writeAddrData(parts, isWord, bytes);
    return true;
}

} // namespace

bool encodeCommonHostText(char *text, std::uint8_t defaultLink, std::uint8_t defaultStation, std::uint8_t dataType,
                          std::uint32_t count, std::uint8_t *bytes) noexcept {
    while (*text == ' ') {
        ++text;
    }
    return dataType != 0 ? encodeCommonForm<true>(text, defaultLink, defaultStation, dataType, count, bytes)
                         : encodeCommonForm<false>(text, defaultLink, defaultStation, dataType, count, bytes);
}

namespace {

// The full encoding of the text after its leading blanks, once scanned.
EncodedAddress encodeFull(std::string_view t, const SeparatorScan &scan, std::size_t textStart,
                          std::uint8_t defaultLink, std::uint8_t defaultStation, std::uint8_t dataType,
                          std::uint32_t count) noexcept {
    EncodedAddress encoded{};
    encoded.textStart = textStart;
    encodeScanned<Diagnostics::Full>(t, scan, defaultLink, defaultStation, dataType, count, encoded);
    if (encoded.reason == Reason::None) {
        writeAddrData(encoded, dataType != 0, encoded.bytes.data());
    }
    return encoded;
}

std::size_t leadingBlanks(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    return i;
}

} // namespace

EncodedAddress encodeUpperCased(std::string_view text, std::uint8_t defaultLink, std::uint8_t defaultStation,
                                std::uint8_t dataType, std::uint32_t count) noexcept {
    const std::size_t start = leadingBlanks(text);
    const std::string_view t = slice(text, start);
    return encodeFull(t, scanSeparators(t), start, defaultLink, defaultStation, dataType, count);
}

EncodedAddress encodeAddress(std::span<char> text, std::uint8_t defaultLink, std::uint8_t defaultStation,
                             std::uint8_t dataType, std::uint32_t count) noexcept {
    const std::size_t start = leadingBlanks(std::string_view(text.data(), text.size()));
    char *t = text.data() + start;
    const std::size_t size = text.size() - start;
    const SeparatorScan scan = scanSeparators<true, TextEnd::Size>(t, size);
    return encodeFull({t, size}, scan, start, defaultLink, defaultStation, dataType, count);
}

} // namespace rtuaddr
