/*
 * Turns the rows of a TagListReader into entries that own their text, either streamed to a
 * callback or collected in a vector. readTagListRows does the reading, and readTagList passes it a
 * callback that copies each entry. Errors travel in the returned TagList with the file's name in
 * front, so a caller checks error before it uses the tags.
 */
#include "taglist/tag_list.h"

#include "messages/messages.h"

#include <filesystem>

namespace rtuaddr::taglist {

using namespace rtuaddr::messages;

namespace {

// What the reader has found of the list's shape: CSV or not, its delimiter and its columns.
void takeShape(const TagListReader &reader, TagList &list) {
    list.csv = reader.csv();
    // A plain list gets '\0' whatever the reader answers, so decimalComma() is false for it.
    list.delimiter = reader.csv() ? reader.delimiter() : '\0';
    list.columnNames = reader.columnNames();
    for (std::size_t role = 0; role < columnRoleCount; ++role) {
        list.hasColumn[role] = reader.column(static_cast<ColumnRole>(role)).has_value();
    }
}

} // namespace

TagList readTagListRows(const std::string &path, const ListOptions &options,
                        const std::function<void(const TagList &list, const TagListEntry &entry)> &take) {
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
    TagListEntry entry;
    bool shaped = false;
    while (reader.next(row)) {
        // One unreadable record ends the reading, though take may already have had the rows before
        // it.
        if (row.kind == RowKind::Unreadable) {
            list.error = list.shownName + ":" + std::to_string(row.line) + ": " + row.message;
            return list;
        }
        if (row.kind != RowKind::Tag) {
            continue;
        }
        if (!shaped) {
            takeShape(reader, list); // the first data line has told what the list is
            shaped = true;
        }
        entry.line = row.line;
        for (std::size_t role = 0; role < columnRoleCount; ++role) {
            // The same entry serves row after row, so a cell this row lacks must be cleared or it
            // would keep older text.
            entry.cells[role].reset();
            if (row.cells[role]) {
                entry.cells[role] = std::string(*row.cells[role]);
            }
        }
        take(list, entry);
    }
    // Taken again for a list without a tag row: a CSV of only a header still reports its columns.
    takeShape(reader, list);
    if (const auto &fault = reader.fault()) {
        list.error = list.shownName + ": " + fault->message;
        list.fileError = fault->system;
    }
    return list;
}

TagList readTagList(const std::string &path, const ListOptions &options) {
    std::vector<TagListEntry> entries;
    TagList list = readTagListRows(
        path, options, [&entries](const TagList &, const TagListEntry &entry) { entries.push_back(entry); });
    if (list.error.empty()) {
        list.tags = std::move(entries);
    }
    return list;
}

bool looksLikeTagList(const std::string &text) {
    // With an error_code a failed file lookup does not throw; the text then counts as no file.
    std::error_code error;
    return text == "-" || hasListExtension(text) || std::filesystem::is_regular_file(text, error);
}

} // namespace rtuaddr::taglist
