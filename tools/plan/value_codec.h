// Values in registers: a tag's value from the registers or bits a device answered, and the
// registers that hold a value to be written.  Within a register the high byte comes first, as on
// the wire; the registers of a multi-register value come in the word order chosen.
#pragma once

#include "ground/value_type.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

enum class WordOrder : std::uint8_t {
    HighFirst, // the register at the lower address holds the most significant 16 bits
    LowFirst,
};

[[nodiscard]] std::optional<WordOrder> parseWordOrder(std::string_view text); // "high-first", "low-first"
[[nodiscard]] std::string_view wordOrderName(WordOrder order);

// The value of one register-based value, written as text: "-5", "65531", "1.5", "nan".
// registers holds exactly valueTypeInfo(type).registers registers.
[[nodiscard]] std::string decodeValue(ValueType type, std::span<const std::uint16_t> registers, WordOrder order);

// A boolean as text: "1" or "0".
[[nodiscard]] std::string boolText(bool value);

// The registers that hold value (text) as type, or the reason it cannot: not a number, or out of
// the type's range.  A bool gives one register, 0 or 1.
struct EncodedValue {
    std::vector<std::uint16_t> registers;
    std::string problem;
};
[[nodiscard]] EncodedValue encodeValue(ValueType type, std::string_view text, WordOrder order);

} // namespace rtuaddr::cli
