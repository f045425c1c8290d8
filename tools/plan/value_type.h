// The value types a tag can have, how many registers one value takes, and the data type of the
// driver's encoding that each stands for; a tag's type as tag lists and --type write it
// (string[20], REAL[10], bcd16).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::cli {

enum class ValueType : std::uint8_t {
    Bool,
    Int16,
    Uint16,
    Int32,
    Uint32,
    Float,
    Int64,
    Uint64,
    Double,
    Bcd16,
    Bcd32,
    String
};

// Columns:
//   type       the value type
//   name       its name in tag lists and on the command line
//   registers  registers one value takes (0: one bit of a coil, an input or a register; a string
//              takes one register per two characters, registers holds 0 and its length decides)
//   dataType   the driver's data type of the encoding: 0 bits, 1 one register, 2 two, 6 four; a
//              string is a run of single registers
//   bcd        packed BCD: four bits per decimal digit, the most significant digit first
struct ValueTypeInfo {
    ValueType type;
    std::string_view name;
    std::uint32_t registers;
    std::uint8_t dataType;
    bool bcd = false;
};

// clang-format off
inline constexpr std::array<ValueTypeInfo, 12> valueTypeTable{{
    {.type = ValueType::Bool,   .name = "bool",   .registers = 0, .dataType = 0},
    {.type = ValueType::Int16,  .name = "int16",  .registers = 1, .dataType = 1},
    {.type = ValueType::Uint16, .name = "uint16", .registers = 1, .dataType = 1},
    {.type = ValueType::Int32,  .name = "int32",  .registers = 2, .dataType = 2},
    {.type = ValueType::Uint32, .name = "uint32", .registers = 2, .dataType = 2},
    {.type = ValueType::Float,  .name = "float",  .registers = 2, .dataType = 2},
    {.type = ValueType::Int64,  .name = "int64",  .registers = 4, .dataType = 6},
    {.type = ValueType::Uint64, .name = "uint64", .registers = 4, .dataType = 6},
    {.type = ValueType::Double, .name = "double", .registers = 4, .dataType = 6},
    {.type = ValueType::Bcd16,  .name = "bcd16",  .registers = 1, .dataType = 1, .bcd = true},
    {.type = ValueType::Bcd32,  .name = "bcd32",  .registers = 2, .dataType = 2, .bcd = true},
    {.type = ValueType::String, .name = "string", .registers = 0, .dataType = 1},
}};
// clang-format on

namespace detail {
// Row i describes the type whose value is i, so that valueTypeInfo can index the table.
constexpr bool rowsInTypeOrder() {
    std::size_t index = 0;
    for (const ValueTypeInfo &info : valueTypeTable) {
        if (static_cast<std::size_t>(info.type) != index) {
            return false;
        }
        ++index;
    }
    return true;
}
} // namespace detail
static_assert(detail::rowsInTypeOrder());

[[nodiscard]] constexpr const ValueTypeInfo &valueTypeInfo(ValueType type) noexcept {
    return valueTypeTable[static_cast<std::size_t>(type)];
}

// The longest string and the longest array a tag may have: a string is read in one request, so
// 125 registers hold its 250 characters at most; an array counts as --count does.
inline constexpr std::uint32_t maxStringLength = 250;
inline constexpr std::uint32_t maxArrayCount = 1'000'000;

// Registers one value takes: a string of length characters one per two characters, a bool none
// (it is one bit), any other type as the table says.
[[nodiscard]] constexpr std::uint32_t valueRegisters(ValueType type, std::uint32_t length) noexcept {
    return type == ValueType::String ? (length + 1) / 2 : valueTypeInfo(type).registers;
}

// The type's name as the tool writes it: "int16", and a string with its length, "string[20]".
[[nodiscard]] std::string typeName(ValueType type, std::uint32_t length);

// A value type by name (any case), the synonyms of other tools (taglist/csv.h) included.  A number is taken as the
// driver's data type: 0 bool, 2 int32, 6 int64, any other int16.  Empty for anything else.
[[nodiscard]] std::optional<ValueType> parseValueType(std::string_view text);

// A tag's type as a tag list or --type writes it: a value type, for a string its length in
// characters (string[20], STRING[20]), and for an array its values (REAL[10], string[8][4]).
struct TypeSpec {
    ValueType type = ValueType::Int16;
    std::uint32_t length = 0;            // characters of a string; 0 when the text gives none
    std::optional<std::uint32_t> count;  // values of an array; empty when the text gives none
};

// The type of text, or the reason it is none: an unknown name (problem empty: the caller names
// it as it names any unknown type), a length or count that is no number in range.
struct ParsedType {
    std::optional<TypeSpec> spec;
    std::string problem;
};
[[nodiscard]] ParsedType parseTypeSpec(std::string_view text);

// The driver's view of count values of a type: the data type of one item and the items, as
// GetAddrData judges a range (a string of 20 characters is 10 single registers).
struct DriverItems {
    std::uint8_t dataType;
    std::uint64_t items;
};
[[nodiscard]] DriverItems driverItems(ValueType type, std::uint32_t length, std::uint32_t count);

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
