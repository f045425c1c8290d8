// A tag's type read from its text: string[20], STRING(8), REAL[10], string[8][4], bcd16, and the
// driver's view of it (the data type of one item and the items), with the reason a text is none.
#pragma once

#include "ground/value_type.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::cli {

// The type of text, or the reason it is none: an unknown name (problem empty: the caller names
// it as it names any unknown type), a length or count that is no number in range.
struct ParsedType {
    std::optional<TypeSpec> spec;
    std::string problem;
};
[[nodiscard]] ParsedType parseTypeSpec(std::string_view text);

// The driver's view of a type text, as lint and the commands of the driver's data types judge an
// address: a data type number (0 to 255) as it is, a name by its size, string[20] as 10 single
// registers, REAL[10] as 10 items.  length and count apply where the text gives none (a Length
// or Count column, --count).  unknown when the text names no type (the caller names it as it
// names any unknown type); problem for a type with a bad size or a string without a length.
struct DriverType {
    std::uint8_t dataType = 1;
    std::uint64_t items = 1;
    bool unknown = false;
    std::string problem;
};
[[nodiscard]] DriverType driverType(std::string_view text, std::uint32_t length, std::uint32_t count);

// The message of a string type without its length.
inline constexpr std::string_view stringLengthProblem = "a string needs its length: string[N], or a Length column";

} // namespace rtuaddr::cli
