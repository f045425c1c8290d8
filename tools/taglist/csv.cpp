#include "taglist/csv.h"

#include "taglist/record_reader.h"

#include <charconv>

namespace rtuaddr::cli {

namespace {

constexpr char lowerCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerCase(a[i]) != lowerCase(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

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

std::optional<std::string_view> canonicalTypeName(std::string_view text) {
    text = trimBlanks(text);
    for (const auto &entry : dataTypeNames) {
        if (equalIgnoringCase(text, entry.name)) {
            return entry.name;
        }
    }
    for (const auto &entry : dataTypeSynonyms) {
        if (equalIgnoringCase(text, entry.name)) {
            return entry.canonical;
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> parseDataType(std::string_view text) {
    text = trimBlanks(text);
    if (const auto name = canonicalTypeName(text)) {
        for (const auto &entry : dataTypeNames) {
            if (entry.name == *name) {
                return entry.dataType;
            }
        }
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::string dataTypeNameList() {
    std::string list;
    for (const auto &entry : dataTypeNames) {
        if (!list.empty()) {
            list += ", ";
        }
        list += entry.name;
    }
    return list;
}

} // namespace rtuaddr::cli
