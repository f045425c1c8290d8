// The value types a tag can have, how many registers one value takes, the data type of the
// driver's encoding that each stands for, and the other tools' names for them; a tag's type with
// a string's length and an array's count (string[20], REAL[10]).  The one table of
// value types: tag lists, the command line, the plan and the codec all read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::ground {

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
//              takes one register per two characters: registers holds 0 and its length decides)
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

// A tag's type as a tag list or --type writes it: a value type, for a string its length in
// characters (string[20], STRING[20]), and for an array its values (REAL[10], string[8][4]).
struct TypeShape {
    ValueType type = ValueType::Int16;
    std::uint32_t length = 0;           // characters of a string; 0 when the text gives none
    std::optional<std::uint32_t> count; // values of an array; empty when the text gives none
};

// The driver's view of count values of a type: the data type of one item and the items, as
// GetAddrData judges a range (a string of 20 characters is 10 single registers).
struct DriverItems {
    std::uint8_t dataType;
    std::uint64_t items;
};
[[nodiscard]] DriverItems driverItems(ValueType type, std::uint32_t length, std::uint32_t count);

// The type's name as the tool writes it: "int16", and a string with its length, "string[20]".
[[nodiscard]] std::string typeName(ValueType type, std::uint32_t length);

// A value type by name (any case), the synonyms of other tools included.  A number is taken as the
// driver's data type: 0 bool, 2 int32, 6 int64, any other int16.  Empty for anything else.
[[nodiscard]] std::optional<ValueType> parseValueType(std::string_view text);

// Other tools' names for the same data types, compared without regard to case, blanks, "_" and
// "-".  The sources: IEC 61131-3, the PLC languages (BOOL, INT, UINT, WORD, DINT, UDINT, DWORD,
// REAL, LINT, ULINT, LWORD, LREAL); OPC UA's built-in types, which HMI and SCADA tag editors follow
// (Boolean, Int16, UInt16, Int32, UInt32, Float, Double, Int64, UInt64: most are the tool's names
// already); the Modbus drivers of OPC servers (Word, Short, Long, DWord, LLong, QWord, Single,
// BCD, LBCD); the sized names of HMI drivers (Bit, Float32, Float64, REAL32, "Float (32 bit)");
// the byte-sized names of databases and historians (Int2, Int4, Float4, Float8).  IEC 61131-3's
// INT is 16 bits, and that is what an HMI tag list that says INT means.  Columns: the other name,
// and the tool's name it stands for.
struct DataTypeSynonym {
    std::string_view name;
    std::string_view canonical; // a name of valueTypeTable
};

// clang-format off
inline constexpr std::array<DataTypeSynonym, 52> dataTypeSynonyms{{
    {.name = "boolean",          .canonical = "bool"   }, // OPC UA
    {.name = "bit",              .canonical = "bool"   }, // HMI drivers
    {.name = "coil",             .canonical = "bool"   }, // HMI drivers
    {.name = "digital",          .canonical = "bool"   }, // SCADA tag editors
    {.name = "int",              .canonical = "int16"  }, // IEC 61131-3
    {.name = "uint",             .canonical = "uint16" }, // IEC 61131-3
    {.name = "word",             .canonical = "uint16" }, // IEC 61131-3, OPC servers
    {.name = "short",            .canonical = "int16"  }, // OPC servers
    {.name = "ushort",           .canonical = "uint16" }, // OPC UA's .NET names
    {.name = "int2",             .canonical = "int16"  }, // databases: 2 bytes
    {.name = "uint2",            .canonical = "uint16" }, // databases: 2 bytes
    {.name = "int (16 bit)",     .canonical = "int16"  }, // HMI drivers
    {.name = "uint (16 bit)",    .canonical = "uint16" }, // HMI drivers
    {.name = "integer (16 bit)", .canonical = "int16"  }, // HMI drivers
    {.name = "dint",             .canonical = "int32"  }, // IEC 61131-3
    {.name = "udint",            .canonical = "uint32" }, // IEC 61131-3
    {.name = "dword",            .canonical = "uint32" }, // IEC 61131-3, OPC servers
    {.name = "long",             .canonical = "int32"  }, // OPC servers
    {.name = "ulong",            .canonical = "uint32" }, // OPC servers
    {.name = "int4",             .canonical = "int32"  }, // databases: 4 bytes
    {.name = "uint4",            .canonical = "uint32" }, // databases: 4 bytes
    {.name = "int (32 bit)",     .canonical = "int32"  }, // HMI drivers
    {.name = "uint (32 bit)",    .canonical = "uint32" }, // HMI drivers
    {.name = "integer (32 bit)", .canonical = "int32"  }, // HMI drivers
    {.name = "real",             .canonical = "float"  }, // IEC 61131-3
    {.name = "float32",          .canonical = "float"  }, // HMI drivers
    {.name = "real32",           .canonical = "float"  }, // HMI drivers
    {.name = "float4",           .canonical = "float"  }, // databases: 4 bytes
    {.name = "single",           .canonical = "float"  }, // OPC servers
    {.name = "float (32 bit)",   .canonical = "float"  }, // HMI drivers
    {.name = "real (32 bit)",    .canonical = "float"  }, // HMI drivers
    {.name = "ieee754",          .canonical = "float"  }, // poll tools
    {.name = "lint",             .canonical = "int64"  }, // IEC 61131-3
    {.name = "ulint",            .canonical = "uint64" }, // IEC 61131-3
    {.name = "lword",            .canonical = "uint64" }, // IEC 61131-3
    {.name = "llong",            .canonical = "int64"  }, // OPC servers
    {.name = "qword",            .canonical = "uint64" }, // OPC servers
    {.name = "int (64 bit)",     .canonical = "int64"  }, // HMI drivers
    {.name = "uint (64 bit)",    .canonical = "uint64" }, // HMI drivers
    {.name = "lreal",            .canonical = "double" }, // IEC 61131-3
    {.name = "float64",          .canonical = "double" }, // HMI drivers
    {.name = "real64",           .canonical = "double" }, // HMI drivers
    {.name = "float8",           .canonical = "double" }, // databases: 8 bytes
    {.name = "float (64 bit)",   .canonical = "double" }, // HMI drivers
    {.name = "double (64 bit)",  .canonical = "double" }, // HMI drivers
    {.name = "real (64 bit)",    .canonical = "double" }, // HMI drivers
    {.name = "bcd",              .canonical = "bcd16"  }, // OPC servers
    {.name = "lbcd",             .canonical = "bcd32"  }, // OPC servers
    {.name = "bcd (16 bit)",     .canonical = "bcd16"  }, // HMI drivers
    {.name = "bcd (32 bit)",     .canonical = "bcd32"  }, // HMI drivers
    {.name = "str",              .canonical = "string" }, // HMI drivers
    {.name = "ascii",            .canonical = "string" }, // poll tools
}};
// clang-format on

// Names of types that a register does not hold as they are, each with the reason it is refused:
// an 8-bit integer is half a register, and which half (and its sign) a device keeps is for the
// list to say with a 16-bit type; INT8 is 8 bits in C and 8 bytes in a database.
struct RefusedTypeName {
    std::string_view name;
    std::string_view reason;
};

// clang-format off
inline constexpr std::array<RefusedTypeName, 8> refusedTypeNames{{
    {.name = "sint",  .reason = "SINT is an 8-bit integer and a register holds 16 bits: give INT (or UINT) for the whole register"  },
    {.name = "usint", .reason = "USINT is an 8-bit integer and a register holds 16 bits: give UINT (or INT) for the whole register" },
    {.name = "byte",  .reason = "BYTE is 8 bits and a register holds 16: give UINT (WORD) for the whole register"                    },
    {.name = "int8",  .reason = "INT8 is 8 bits in C but 8 bytes in a database: give INT (16 bits) or LINT (64 bits)"                },
    {.name = "uint8", .reason = "UINT8 is 8 bits in C but 8 bytes in a database: give UINT (16 bits) or ULINT (64 bits)"             },
    {.name = "char8", .reason = "an 8-bit character is half a register: give STRING[N] for the characters a register pair holds"     },
    {.name = "int (8 bit)",  .reason = "an 8-bit integer is half a register: give INT (or UINT) for the whole register"              },
    {.name = "uint (8 bit)", .reason = "an 8-bit integer is half a register: give UINT (or INT) for the whole register"              },
}};
// clang-format on

// The reason a refused type name is refused (any case, blanks ignored); empty for any other text.
[[nodiscard]] std::optional<std::string_view> refusedTypeReason(std::string_view text);

namespace detail {
// Every synonym stands for one of the tool's names.
constexpr bool synonymsNameToolTypes() {
    for (const auto &synonym : dataTypeSynonyms) {
        bool found = false;
        for (const auto &entry : valueTypeTable) {
            found = found || entry.name == synonym.canonical;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::synonymsNameToolTypes());

// The tool's name of a data type given by one of its names or synonyms (any case, blanks, "_" and
// "-" ignored: "Float (32-bit)" is "float (32 bit)"); empty when it is neither.
[[nodiscard]] std::optional<std::string_view> canonicalTypeName(std::string_view text);

// A data type given as a name of valueTypeTable or dataTypeSynonyms (any case) or as a decimal
// number 0 to 255, blanks around it ignored; empty when it is neither.
[[nodiscard]] std::optional<std::uint8_t> parseDataType(std::string_view text);

// The names of valueTypeTable, comma-separated, for messages and help.
[[nodiscard]] std::string dataTypeNameList();

// The value type that stands for a data type of the driver's encoding: 0 bool, 2 int32, 6 int64,
// any other int16; only its size counts for a plan.
[[nodiscard]] ValueType valueTypeOfDataType(std::uint8_t dataType);

} // namespace rtuaddr::ground
