// The value types a tag can have, how many registers one value takes, and the data type of the
// driver's encoding that each stands for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rtuaddr::cli {

enum class ValueType : std::uint8_t { Bool, Int16, Uint16, Int32, Uint32, Float, Int64, Uint64, Double };

// Columns:
//   type       the value type
//   name       its name in tag lists and on the command line
//   registers  registers one value takes (0: one bit of a coil, an input or a register)
//   dataType   the driver's data type of the encoding: 0 bits, 1 one register, 2 two, 6 four
struct ValueTypeInfo {
    ValueType type;
    std::string_view name;
    std::uint32_t registers;
    std::uint8_t dataType;
};

// clang-format off
inline constexpr std::array<ValueTypeInfo, 9> valueTypeTable{{
    {.type = ValueType::Bool,   .name = "bool",   .registers = 0, .dataType = 0},
    {.type = ValueType::Int16,  .name = "int16",  .registers = 1, .dataType = 1},
    {.type = ValueType::Uint16, .name = "uint16", .registers = 1, .dataType = 1},
    {.type = ValueType::Int32,  .name = "int32",  .registers = 2, .dataType = 2},
    {.type = ValueType::Uint32, .name = "uint32", .registers = 2, .dataType = 2},
    {.type = ValueType::Float,  .name = "float",  .registers = 2, .dataType = 2},
    {.type = ValueType::Int64,  .name = "int64",  .registers = 4, .dataType = 6},
    {.type = ValueType::Uint64, .name = "uint64", .registers = 4, .dataType = 6},
    {.type = ValueType::Double, .name = "double", .registers = 4, .dataType = 6},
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

// A value type by name (any case), the synonyms of other tools (taglist/csv.h) included.  A number is taken as the
// driver's data type: 0 bool, 2 int32, 6 int64, any other int16.  Empty for anything else.
[[nodiscard]] std::optional<ValueType> parseValueType(std::string_view text);

} // namespace rtuaddr::cli
