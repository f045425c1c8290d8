// Pieces of reading a tag list: splitting a CSV record into fields and finding a column by name.
// The data-type names a tag list may use are the value types' (ground/value_type.h).
#pragma once

#include "ground/plain_text.h"
#include "ground/value_type.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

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

} // namespace rtuaddr::cli
