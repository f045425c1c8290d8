#include "taglist/tag_list.h"

#include "messages/messages.h"
#include "taglist/columns.h"
#include "taglist/csv.h"
#include "taglist/record_reader.h"
#include "taglist/text_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace rtuaddr::cli {

// The same reading as lint's: the encodings, delimiters, column names and record limit of
// record_reader.h and columns.h, so that every command reads a list the same way.
TagList readTagList(const std::string &path, const std::optional<std::string> &addressColumn) {
    TagList list;
    const std::string shown = terminalText(path);
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        list.error = shown + ": cannot open: " + std::strerror(errno);
        list.fileError = true;
        return list;
    }
    TextInput input(file.get());
    const InputVerdict verdict = input.open();
    if (verdict != InputVerdict::Text) {
        list.error = shown + (verdict == InputVerdict::Binary ? ": not a text file (it holds NUL bytes)"
                                                              : ": looks like UTF-16 without a byte-order mark");
        return list;
    }
    RecordReader reader(input);
    Record record;
    bool decided = false;
    bool csv = false;
    std::size_t addressIndex = 0;
    std::optional<std::size_t> typeIndex;
    std::optional<std::size_t> nameIndex;
    std::vector<FieldSpan> spans;
    const auto cell = [&](std::optional<std::size_t> index) {
        return index && *index < spans.size() ? std::string(trimBlanks(fieldValue(record.raw, spans[*index])))
                                              : std::string();
    };
    while (reader.next(record)) {
        if (record.kind != RecordKind::Data) {
            continue;
        }
        if (record.tooLong) {
            list.error = shown + ":" + std::to_string(record.line) + ": the line is longer than " +
                         std::to_string(maxRecordBytes) + " bytes";
            return list;
        }
        if (record.openQuote) {
            list.error =
                shown + ":" + std::to_string(record.line) + ": a quoted field is not closed by the end of the input";
            return list;
        }
        if (!decided) {
            decided = true;
            const ListLayout layout = firstLineLayout(path, record.raw, addressColumn.has_value(), std::nullopt);
            csv = layout.csv;
            if (!csv) {
                reader.setQuoting(Quoting::None);
            } else {
                const std::vector<std::string> &names = layout.names;
                const auto column = addressColumn ? findNamedColumn(names, *addressColumn)
                                                  : findColumnByRole(names, ColumnRole::Address);
                if (!column) {
                    list.error = shown + ": " +
                                 (addressColumn ? "no column named " + quotedText(*addressColumn)
                                                : std::string("no address column")) +
                                 " (columns: " + columnList(names) + ")";
                    return list;
                }
                addressIndex = *column;
                typeIndex = besideAddress(findColumnByRole(names, ColumnRole::Type), addressIndex);
                nameIndex = besideAddress(findColumnByRole(names, ColumnRole::Name), addressIndex);
                reader.setQuoting(Quoting::Csv, layout.delimiter);
                continue;
            }
        }
        if (!csv) {
            list.tags.push_back(
                {.address = std::string(trimBlanks(record.raw)), .type = {}, .name = {}, .line = record.line});
            continue;
        }
        splitFields(record.raw, reader.delimiter(), spans);
        list.tags.push_back(
            {.address = cell(addressIndex), .type = cell(typeIndex), .name = cell(nameIndex), .line = record.line});
    }
    if (input.failed()) {
        list.error = shown + ": cannot read: " + std::strerror(input.errorNumber());
        list.fileError = true;
    }
    return list;
}

bool looksLikeTagList(const std::string &text) {
    std::error_code error;
    return hasListExtension(text) || std::filesystem::is_regular_file(text, error);
}

} // namespace rtuaddr::cli
