// A whole tag list read into memory for the commands that talk to a device: each tag's address,
// data type and name with its line.  The one place where plan, read and poll read a list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace rtuaddr::cli {

struct TagListEntry {
    std::string address;
    std::string type; // the type column as written; empty when the list has none or the cell is empty
    std::string name; // the name column; empty when there is none
    std::size_t line = 0;
};

struct TagList {
    std::vector<TagListEntry> tags;
    std::string error;      // the list cannot be read: no such file, no address column
    bool fileError = false; // the error is the system's: the file cannot be opened or read
};

// Reads a plain list (one address a line) or a CSV with a header, as lint does: UTF-8 or UTF-16,
// the delimiter found in the header, the address, type and name columns found by their names
// (columns.h) or the address column named.  Blank lines and lines that begin with "#" are skipped.
[[nodiscard]] TagList readTagList(const std::string &path, const std::optional<std::string> &addressColumn = {});

// True when text names a file rather than an address: it ends in .csv or .txt (in any case), or a
// file of that name exists.
[[nodiscard]] bool looksLikeTagList(const std::string &text);

} // namespace rtuaddr::cli
