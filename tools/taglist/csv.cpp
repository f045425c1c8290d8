#include "taglist/csv.h"

#include "taglist/record_reader.h"

namespace rtuaddr::cli {

CsvSplit splitCsvRecord(std::string_view record, std::vector<std::string> &fields) {
    std::vector<FieldSpan> spans;
    splitFields(record, ',', spans);
    // A quote left open runs to the end of the record: its field holds the rest, as the caller
    // that reads the fields of such a record sees them.
    const CsvSplit split{.fieldCount = spans.size(), .openQuote = !spans.back().closed};
    if (fields.size() < spans.size()) {
        fields.resize(spans.size());
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        fields[i] = fieldValue(record, spans[i]);
    }
    return split;
}

std::optional<std::size_t> findColumn(const std::vector<std::string> &header, std::size_t fieldCount,
                                      std::string_view name) {
    for (std::size_t i = 0; i < fieldCount && i < header.size(); ++i) {
        if (equalIgnoringCase(trimBlanks(header[i]), trimBlanks(name))) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace rtuaddr::cli
