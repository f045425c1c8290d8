// The 7-byte encoded address that the communication side receives:
//   0  link number AND 0x7F
//   1  station number
//   2  device code of the accepting row
//   3  register number, low byte first (0 for coils and inputs)
//   5  bit number of a register bit, or coil/input number - 1, low byte first
#pragma once

#include "address/address_parser.h"
#include "address/range_resolution.h"
#include "address/reason.h"
#include "catalogue/device_ranges.h"
#include "text/separator_scan.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace rtuaddr {

inline constexpr std::size_t addrDataLength = 7;
using AddrData = std::array<std::uint8_t, addrDataLength>;

// What every caller of the encoder reads: the verdict and what the seven bytes are made of.
template <Diagnostics diagnostics> struct Encoding {
    Reason reason;                   // None when the address was encoded
    std::int32_t linkNumber;         // link number read or defaulted (saturating far above 255)
    ParseRecord<diagnostics> parsed; // the parse of the text after the link part
    RangeRecord<diagnostics> range;  // the walk, once the parse succeeded
};

// The encoding with everything the tool explains a refusal by, and the bytes.
struct EncodedAddress : Encoding<Diagnostics::Full> {
    std::size_t errorIndex; // index in the upper-cased text (after the leading blanks)
    std::size_t textStart;  // leading blanks skipped
    AddrData bytes;         // valid when reason is None
};

template <Diagnostics diagnostics>
using EncodingRecord =
    std::conditional_t<diagnostics == Diagnostics::Full, EncodedAddress, Encoding<Diagnostics::Verdict>>;

// Encodes the text after its leading blanks, t, already upper case and scanned.  dataType 0
// selects bit devices, any other value word devices; count items of the data type must fit
// below the last register of the accepting word area.
template <Diagnostics diagnostics>
void encodeScanned(std::string_view t, const SeparatorScan &scan, std::uint8_t defaultLink, std::uint8_t defaultStation,
                   std::uint8_t dataType, std::uint32_t count, EncodingRecord<diagnostics> &encoded) noexcept;

extern template void encodeScanned<Diagnostics::Verdict>(std::string_view, const SeparatorScan &, std::uint8_t,
                                                         std::uint8_t, std::uint8_t, std::uint32_t,
                                                         Encoding<Diagnostics::Verdict> &) noexcept;
extern template void encodeScanned<Diagnostics::Full>(std::string_view, const SeparatorScan &, std::uint8_t,
                                                      std::uint8_t, std::uint8_t, std::uint32_t,
                                                      EncodedAddress &) noexcept;

// What the seven bytes are made of.
struct AddrDataParts {
    std::uint32_t link;    // link number (its low 7 bits are written)
    std::uint32_t station; // station number, 0 to 255
    std::size_t rowIndex;  // the accepting row
    std::uint32_t wordPart;
    std::uint32_t bitPart;
};

// The seven bytes of an accepted address, written to out.
constexpr void writeAddrData(const AddrDataParts &parts, bool isWord, std::uint8_t *out) noexcept {
    const DeviceRange &row = rangeTable(isWord)[parts.rowIndex];
    // Coils and inputs are numbered from 1 in the text and from 0 on the wire.
    const std::uint32_t bitField = parts.rowIndex >= registerBitRowCount ? parts.bitPart - 1 : parts.bitPart;
    out[0] = static_cast<std::uint8_t>(parts.link & 0x7FU);
    out[1] = static_cast<std::uint8_t>(parts.station);
    out[2] = row.code;
    out[3] = static_cast<std::uint8_t>(parts.wordPart & 0xFFU);
    out[4] = static_cast<std::uint8_t>((parts.wordPart >> 8U) & 0xFFU);
    out[5] = static_cast<std::uint8_t>(bitField & 0xFFU);
    out[6] = static_cast<std::uint8_t>((bitField >> 8U) & 0xFFU);
}

// The seven bytes of an accepted encoding, written to out.
template <Diagnostics diagnostics>
void writeAddrData(const Encoding<diagnostics> &encoded, bool isWord, std::uint8_t *out) noexcept {
    writeAddrData(
        {
            .link = static_cast<std::uint32_t>(encoded.linkNumber),
            .station = static_cast<std::uint32_t>(encoded.parsed.stationValue),
            .rowIndex = encoded.range.rowIndex,
            .wordPart = encoded.range.wordPart,
            .bitPart = encoded.range.bitPart,
        },
        isWord, out);
}

// The host's encoding: skips the leading blanks of the NUL-terminated text, upper-cases the
// rest in place in the pass that scans it, and encodes it.
void encodeHostText(char *text, std::uint8_t defaultLink, std::uint8_t defaultStation, std::uint8_t dataType,
                    std::uint32_t count, Encoding<Diagnostics::Verdict> &encoded) noexcept;

// The host's encoding of a text of the common form (address/common_form.h): skips the leading
// blanks, reads the rest in one pass, upper-casing its device prefix in place, and encodes it.
// True when the text is of that form and accepted: the 7 bytes at bytes then hold what
// encodeHostText and writeAddrData give for the same text, and the text is as encodeHostText
// leaves it.  False writes nothing to bytes.  False for every other
// text, which is left to encodeHostText: every refusal is the general path's.
[[nodiscard]] bool encodeCommonHostText(char *text, std::uint8_t defaultLink, std::uint8_t defaultStation,
                                        std::uint8_t dataType, std::uint32_t count, std::uint8_t *bytes) noexcept;

// Skips leading blanks, upper-cases the rest of text in place, and encodes it, with every
// diagnostic and the bytes.
[[nodiscard]] EncodedAddress encodeAddress(std::span<char> text, std::uint8_t defaultLink, std::uint8_t defaultStation,
                                           std::uint8_t dataType, std::uint32_t count) noexcept;

// The encoding of a text that is already upper case, for callers that must not modify it.
[[nodiscard]] EncodedAddress encodeUpperCased(std::string_view text, std::uint8_t defaultLink,
                                              std::uint8_t defaultStation, std::uint8_t dataType,
                                              std::uint32_t count) noexcept;

} // namespace rtuaddr
