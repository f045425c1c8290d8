#include "taglist/tag_list.h"

#include "taglist/csv.h"

#include <filesystem>
#include <fstream>

namespace rtuaddr::cli {

TagList readTagList(const std::string &path, const std::optional<std::string> &addressColumn) {
    TagList list;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        list.error = "cannot open \"" + path + "\"";
        return list;
    }
    const bool csvByName = path.ends_with(".csv");
    bool decided = false;
    bool csv = false;
    std::size_t addressIndex = 0;
    std::optional<std::size_t> typeIndex;
    std::optional<std::size_t> nameIndex;
    std::vector<std::string> fields;
    std::string text;
    std::string record;
    std::size_t recordLine = 0;
    std::size_t lineNumber = 0;
    while (std::getline(file, text)) {
        ++lineNumber;
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (lineNumber == 1 && text.starts_with("\xEF\xBB\xBF")) {
            text.erase(0, 3);
        }
        if (record.empty()) {
            const std::string_view trimmed = trimBlanks(text);
            if (trimmed.empty() || trimmed.front() == '#') {
                continue;
            }
            recordLine = lineNumber;
            record = text;
        } else {
            record += '\n';
            record += text;
        }
        if (!decided) {
            decided = true;
            csv = addressColumn.has_value() || csvByName || record.find(',') != std::string::npos;
            if (csv) {
                const CsvSplit split = splitCsvRecord(record, fields);
                const std::vector<std::string> names(fields.begin(),
                                                     fields.begin() + static_cast<std::ptrdiff_t>(split.fieldCount));
                const auto column = findColumn(names, names.size(), addressColumn.value_or("address"));
                if (addressColumn && !column) {
                    list.error = path + ": no column named \"" + *addressColumn + "\"";
                    return list;
                }
                addressIndex = column.value_or(0);
                typeIndex = findColumn(names, names.size(), "type");
                nameIndex = findColumn(names, names.size(), "name");
                record.clear();
                continue;
            }
        }
        if (!csv) {
            list.tags.push_back(
                {.address = std::string(trimBlanks(record)), .type = {}, .name = {}, .line = recordLine});
            record.clear();
            continue;
        }
        const CsvSplit split = splitCsvRecord(record, fields);
        if (split.openQuote) {
            continue; // the quoted field goes on on the next line
        }
        TagListEntry entry{.address = {}, .type = {}, .name = {}, .line = recordLine};
        if (addressIndex < split.fieldCount) {
            entry.address = trimBlanks(fields[addressIndex]);
        }
        if (typeIndex && *typeIndex < split.fieldCount) {
            entry.type = trimBlanks(fields[*typeIndex]);
        }
        if (nameIndex && *nameIndex < split.fieldCount) {
            entry.name = trimBlanks(fields[*nameIndex]);
        }
        list.tags.push_back(std::move(entry));
        record.clear();
    }
    if (file.bad()) {
        list.error = "cannot read \"" + path + "\"";
    }
    return list;
}

bool looksLikeTagList(const std::string &text) {
    std::error_code error;
    return text.ends_with(".csv") || text.ends_with(".txt") || std::filesystem::is_regular_file(text, error);
}

} // namespace rtuaddr::cli
