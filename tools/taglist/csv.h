// Pieces of reading a tag list: splitting a CSV record into fields, finding a column by name,
// and the data-type names a tag list may use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

// Blanks and tabs removed from both ends.
[[nodiscard]] std::string_view trimBlanks(std::string_view text);

struct CsvSplit {
    std::size_t fieldCount; // fields of the record, in fields[0 .. fieldCount)
    bool openQuote;         // the record ends inside a quoted field: it goes on on the next line
};

// Splits one record at its commas into fields[0 .. fieldCount), by the rules of splitFields
// (record_reader.h).  The vector only grows, so a caller that keeps it between records reuses its
// strings.  A field that begins with a double
// quote is quoted: commas inside it belong to the field, "" stands for one quote, and text after
// the closing quote is kept.  A quote inside an unquoted field is an ordinary character.
CsvSplit splitCsvRecord(std::string_view record, std::vector<std::string> &fields);

// Index of the first field whose name, without surrounding blanks, equals name regardless of
// case; empty when there is none.
[[nodiscard]] std::optional<std::size_t> findColumn(const std::vector<std::string> &header, std::size_t fieldCount,
                                                    std::string_view name);

// Data-type names of a tag list and the numeric data type each stands for: 0 is a bit, 1 one
// register, 2 two registers, 6 four registers.
struct DataTypeName {
    std::string_view name;
    std::uint8_t dataType;
};

inline constexpr std::array<DataTypeName, 12> dataTypeNames{
    {
     {.name = "bool", .dataType = 0},
     {.name = "int16", .dataType = 1},
     {.name = "uint16", .dataType = 1},
     {.name = "int32", .dataType = 2},
     {.name = "uint32", .dataType = 2},
     {.name = "float", .dataType = 2},
     {.name = "int64", .dataType = 6},
     {.name = "uint64", .dataType = 6},
     {.name = "double", .dataType = 6},
     {.name = "bcd16", .dataType = 1},
     {.name = "bcd32", .dataType = 2},
     {.name = "string", .dataType = 1},
     }
};

// Other tools' names for the same data types, compared without regard to case.  The sources:
// IEC 61131-3, the PLC languages (BOOL, INT, UINT, WORD, DINT, UDINT, DWORD, REAL, LINT, ULINT,
// LWORD, LREAL); OPC UA's built-in types, which HMI and SCADA tag editors follow (Boolean, Int16,
// UInt16, Int32, UInt32, Float, Double, Int64, UInt64: most are the tool's names already); the
// Modbus drivers of OPC servers (Word, Short, Long, DWord, LLong, QWord, Single, BCD, LBCD); the
// sized names of HMI drivers (Bit, Float32, Float64).  IEC 61131-3's INT is 16 bits, and that is what an HMI tag
// list that says INT means.  Columns: the other name, and the tool's name it stands for.
struct DataTypeSynonym {
    std::string_view name;
    std::string_view canonical; // a name of dataTypeNames
};

// clang-format off
inline constexpr std::array<DataTypeSynonym, 22> dataTypeSynonyms{{
    {.name = "boolean", .canonical = "bool"   }, // OPC UA
    {.name = "bit",     .canonical = "bool"   }, // HMI drivers
    {.name = "int",     .canonical = "int16"  }, // IEC 61131-3
    {.name = "uint",    .canonical = "uint16" }, // IEC 61131-3
    {.name = "word",    .canonical = "uint16" }, // IEC 61131-3, OPC servers
    {.name = "short",   .canonical = "int16"  }, // OPC servers
    {.name = "dint",    .canonical = "int32"  }, // IEC 61131-3
    {.name = "udint",   .canonical = "uint32" }, // IEC 61131-3
    {.name = "dword",   .canonical = "uint32" }, // IEC 61131-3, OPC servers
    {.name = "long",    .canonical = "int32"  }, // OPC servers
    {.name = "real",    .canonical = "float"  }, // IEC 61131-3
    {.name = "float32", .canonical = "float"  }, // HMI drivers
    {.name = "single",  .canonical = "float"  }, // OPC servers
    {.name = "lint",    .canonical = "int64"  }, // IEC 61131-3
    {.name = "ulint",   .canonical = "uint64" }, // IEC 61131-3
    {.name = "lword",   .canonical = "uint64" }, // IEC 61131-3
    {.name = "llong",   .canonical = "int64"  }, // OPC servers
    {.name = "qword",   .canonical = "uint64" }, // OPC servers
    {.name = "lreal",   .canonical = "double" }, // IEC 61131-3
    {.name = "float64", .canonical = "double" }, // HMI drivers
    {.name = "bcd",     .canonical = "bcd16"  }, // OPC servers
    {.name = "lbcd",    .canonical = "bcd32"  }, // OPC servers
}};
// clang-format on

namespace detail {
// Every synonym stands for one of the tool's names.
constexpr bool synonymsNameToolTypes() {
    for (const auto &synonym : dataTypeSynonyms) {
        bool found = false;
        for (const auto &entry : dataTypeNames) {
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

// The tool's name of a data type given by one of its names or synonyms (any case, blanks around
// it ignored); empty when it is neither.
[[nodiscard]] std::optional<std::string_view> canonicalTypeName(std::string_view text);

// A data type given as a name of dataTypeNames or dataTypeSynonyms (any case) or as a decimal
// number 0 to 255, blanks around it ignored; empty when it is neither.
[[nodiscard]] std::optional<std::uint8_t> parseDataType(std::string_view text);

// The names of dataTypeNames, comma-separated, for messages and help.
[[nodiscard]] std::string dataTypeNameList();

} // namespace rtuaddr::cli
