// Values in registers: a tag's value from the registers or bits a device answered, and the
// registers that hold a value to be written.  The bytes of a value go into its registers in the
// byte order chosen: ABCD, the most significant byte first as on the wire, unless a device keeps
// them swapped within each register (BADC), its registers low word first (CDAB), or both (DCBA).
#pragma once

#include "ground/value_type.h"
#include "plan/byte_order.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::plan {

// A decoded value as text ("-5", "65531", "1.5", "nan", a string's characters), or why the
// registers hold no value of the type (a BCD digit above 9).
struct DecodedValue {
    std::string text;
    std::string problem;
};

// The value of one register-based value.  registers holds exactly valueRegisters(type, length)
// registers; a string ends at its first NUL byte.
[[nodiscard]] DecodedValue decodeValue(ground::ValueType type, std::span<const std::uint16_t> registers,
                                       ByteOrder order);

// A boolean as text: "1" or "0".
[[nodiscard]] std::string boolText(bool value);

// The registers that hold value (text) as type, or the reason it cannot: not a number, out of
// the type's range, a string longer than its length.  A bool gives one register, 0 or 1.  Whole
// numbers are decimal, or the bits of the value in hexadecimal (0x047F, 16#047F) or binary
// (0b0101, 2#0101), "_" allowed between digits; bools are 0, 1, true, false, on or off in any
// case.  length is a string's, in characters (bytes); a shorter text is padded with NUL bytes.
struct EncodedValue {
    std::vector<std::uint16_t> registers;
    std::string problem;
};
[[nodiscard]] EncodedValue encodeValue(ground::ValueType type, std::string_view text, ByteOrder order,
                                       std::uint32_t length = 0);

// The registers of count values one after the other: with count above 1 the text holds them
// separated by commas ("1.5,2,-3"), exactly count of them.
[[nodiscard]] EncodedValue encodeValues(ground::ValueType type, std::uint32_t length, std::uint32_t count,
                                        std::string_view text, ByteOrder order);

} // namespace rtuaddr::plan
