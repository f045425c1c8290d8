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

// Splits one record at its commas into fields[0 .. fieldCount).  The vector only grows, so a
// caller that keeps it between records reuses its strings.  A field that begins with a double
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

inline constexpr std::array<DataTypeName, 9> dataTypeNames{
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
     }
};

// A data type given as a name of dataTypeNames (any case) or as a decimal number 0 to 255,
// blanks around it ignored; empty when it is neither.
[[nodiscard]] std::optional<std::uint8_t> parseDataType(std::string_view text);

// The names of dataTypeNames, comma-separated, for messages and help.
[[nodiscard]] std::string dataTypeNameList();

} // namespace rtuaddr::cli
