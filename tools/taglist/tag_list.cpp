#include "taglist/tag_list.h"

#include "messages/messages.h"

#include <filesystem>

namespace rtuaddr::cli {

TagList readTagList(const std::string &path, const ListOptions &options) {
    TagList list;
    TagListReader reader(options);
    if (!reader.open(path)) {
        list.shownName = path == "-" ? "<stdin>" : terminalText(path);
        list.error = list.shownName + ": " + reader.fault()->message;
        list.fileError = reader.fault()->system;
        return list;
    }
    list.shownName = reader.shownName();
    TagRow row;
    while (reader.next(row)) {
        if (row.kind == RowKind::Unreadable) {
            list.error = list.shownName + ":" + std::to_string(row.line) + ": " + row.message;
            return list;
        }
        if (row.kind != RowKind::Tag) {
            continue;
        }
        TagListEntry &entry = list.tags.emplace_back();
        entry.line = row.line;
        for (std::size_t role = 0; role < columnRoleCount; ++role) {
            if (row.cells[role]) {
                entry.cells[role] = std::string(*row.cells[role]);
            }
        }
    }
    list.csv = reader.csv();
    list.delimiter = reader.csv() ? reader.delimiter() : '\0';
    list.columnNames = reader.columnNames();
    for (std::size_t role = 0; role < columnRoleCount; ++role) {
        list.hasColumn[role] = reader.column(static_cast<ColumnRole>(role)).has_value();
    }
    if (const auto &fault = reader.fault()) {
        list.error = list.shownName + ": " + fault->message;
        list.fileError = fault->system;
    }
    return list;
}

bool looksLikeTagList(const std::string &text) {
    std::error_code error;
    return text == "-" || hasListExtension(text) || std::filesystem::is_regular_file(text, error);
}

} // namespace rtuaddr::cli
