// A whole tag list read into memory for the commands that talk to a device and for the start
// values of the simulator: each row's cells with its line, read by the one reader (tag_rows.h).
#pragma once

#include "taglist/tag_rows.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rtuaddr::taglist {

struct TagListEntry {
    std::size_t line = 0;
    std::array<std::optional<std::string>, columnRoleCount> cells{}; // as TagRow holds them

    [[nodiscard]] const std::optional<std::string> &cell(ColumnRole role) const { return cells[roleIndex(role)]; }
    [[nodiscard]] const std::string &address() const { return *cells[roleIndex(ColumnRole::Address)]; }
};

struct TagList {
    // A ';'-delimited list is what a spreadsheet saves where a comma is the decimal mark.
    [[nodiscard]] bool decimalComma() const { return delimiter == ';'; }

    std::vector<TagListEntry> tags;
    std::string shownName; // the file as messages name it
    bool csv = false;
    char delimiter = '\0';                         // of a CSV; ';' lists write a decimal comma
    std::array<bool, columnRoleCount> hasColumn{}; // the list has a column of the role
    std::vector<std::string> columnNames;
    std::string error;      // the list cannot be read: "FILE: message" or "FILE:LINE: message"
    bool fileError = false; // the error is the system's: the file cannot be opened or read
};

// Reads a list ("-" is standard input) as lint does; a record that holds no row (too long, a
// quote not closed, no address field) is an error of the whole list.
[[nodiscard]] TagList readTagList(const std::string &path, const ListOptions &options);

// Reads a list as readTagList does, handing each entry to take as it is read, the list's shape
// (CSV, delimiter, columns) already known, so that a long list is never held whole.  The list
// returned holds no entries; its error, when it has one, voids the entries handed over.
[[nodiscard]] TagList readTagListRows(const std::string &path, const ListOptions &options,
                                      const std::function<void(const TagList &list, const TagListEntry &entry)> &take);

// True when text names a file rather than an address: "-", a name that ends in .csv or .txt (in
// any case), or a file of that name that exists.
[[nodiscard]] bool looksLikeTagList(const std::string &text);

} // namespace rtuaddr::taglist
