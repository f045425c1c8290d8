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

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace rtuaddr {

inline constexpr std::size_t addrDataLength = 7;
using AddrData = std::array<std::uint8_t, addrDataLength>;

struct EncodedAddress {
    Reason reason;           // None when the address was encoded
    std::size_t errorIndex;  // index in the upper-cased text (after the leading blanks)
    std::size_t textStart;   // leading blanks skipped
    std::int64_t linkNumber; // link number read or defaulted
    ParsedAddress parsed;    // the parse of the text after the link part
    RangeResolution range;   // the walk, once the parse succeeded
    AddrData bytes;          // valid when reason is None
};

// Skips leading blanks, upper-cases the rest of text in place, and encodes it.  dataType 0
// selects bit devices, any other value word devices; count items of the data type must fit
// below the last register of the accepting word area.
[[nodiscard]] EncodedAddress encodeAddress(std::span<char> text, std::uint8_t defaultLink, std::uint8_t defaultStation,
                                           std::uint8_t dataType, std::uint32_t count) noexcept;

// The encoding of a text that is already upper case, for callers that must not modify it.
[[nodiscard]] EncodedAddress encodeUpperCased(std::string_view text, std::uint8_t defaultLink,
                                              std::uint8_t defaultStation, std::uint8_t dataType,
                                              std::uint32_t count) noexcept;

} // namespace rtuaddr
