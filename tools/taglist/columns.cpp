/*
 * Turns the first line of a tag list into column positions. firstLineLayout decides between plain
 * list and CSV and, for a CSV, splits the line into header names; the find functions then look
 * those names up, by role through columnSynonyms or by a name given. Both sides of each lookup
 * pass through normalizedColumnName, so a change there shifts every match at once. Nothing here
 * keeps state between calls.
 */
#include "taglist/columns.h"

#include "messages/messages.h"
#include "taglist/csv.h"
#include "taglist/record_reader.h"

#include <algorithm>
#include <cctype>

namespace rtuaddr::taglist {

using namespace rtuaddr::ground;
using namespace rtuaddr::messages;

// Only A to Z are lowered, whatever the locale; other bytes, such as those of UTF-8 letters, pass
// unchanged. "Tag_Address" becomes "tagaddress", and a name of blanks alone becomes empty.
std::string normalizedColumnName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == ' ' || c == '\t' || c == '_' || c == '-') {
            continue;
        }
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

std::optional<std::size_t> findColumnByRole(const std::vector<std::string> &header, ColumnRole role) {
    std::vector<std::string> names;
    names.reserve(header.size());
    for (const auto &name : header) {
        names.push_back(normalizedColumnName(name));
    }
    // The synonyms are the outer loop so that the table's order outranks the header's: for
    // "Register,Address" the address column is 1, since "Address" stands earlier in the table.
    // Swapping the loops would return 0.
    for (const auto &synonym : columnSynonyms) {
        if (synonym.role != role) {
            continue;
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == normalizedColumnName(synonym.name)) {
                return i;
            }
        }
    }
    return std::nullopt;
}

// Here the header's order decides: of two columns with equal normalized names, the left one is
// found.
std::optional<std::size_t> findNamedColumn(const std::vector<std::string> &header, std::string_view name) {
    const std::string wanted = normalizedColumnName(name);
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (normalizedColumnName(header[i]) == wanted) {
            return i;
        }
    }
    return std::nullopt;
}

std::string_view columnRoleName(ColumnRole role) {
    switch (role) {
    case ColumnRole::Address:
        return "address";
    case ColumnRole::Station:
        return "station";
    case ColumnRole::LinkNumber:
        return "link";
    case ColumnRole::Type:
        return "type";
    case ColumnRole::Name:
        return "name";
    case ColumnRole::FunctionCode:
        return "function code";
    case ColumnRole::Access:
        return "access";
    case ColumnRole::Value:
        return "value";
    case ColumnRole::Length:
        return "length";
    case ColumnRole::Count:
        return "count";
    case ColumnRole::ByteOrder:
        return "byte order";
    case ColumnRole::Behaviour:
        return "behaviour";
    case ColumnRole::WordOrder:
        return "word order";
    case ColumnRole::Scale:
        return "scale";
    case ColumnRole::Offset:
        return "offset";
    case ColumnRole::RawLow:
        return "raw low";
    case ColumnRole::RawHigh:
        return "raw high";
    case ColumnRole::EuLow:
        return "EU low";
    case ColumnRole::EuHigh:
        return "EU high";
    case ColumnRole::Units:
        return "units";
    }
    // Reached only by a value outside the enumerators.
    return "address";
}

std::string columnSynonymList(ColumnRole role) {
    std::string list;
    for (const auto &synonym : columnSynonyms) {
        if (synonym.role == role) {
            list += list.empty() ? "" : ", ";
            list += synonym.name;
        }
    }
    return list;
}

// The whole line is taken as one header cell, so "Address;Name" does not match: its delimiter
// survives normalizing.
bool isAddressHeader(std::string_view firstLine) {
    return findColumnByRole({std::string(trimBlanks(firstLine))}, ColumnRole::Address).has_value();
}

namespace {

// extension is in lower case.
bool hasExtension(std::string_view path, std::string_view extension) {
    // The length test comes first because the subtraction below would otherwise step before the
    // start of a short path. Being strict, it also refuses a path that is just ".csv".
    return path.size() > extension.size() &&
           std::equal(extension.begin(), extension.end(), path.end() - extension.size(), [](char wanted, char given) {
               // std::tolower is undefined for negative values other than EOF, which a plain char
               // above 127 can be; hence the cast.
               return wanted == std::tolower(static_cast<unsigned char>(given));
           });
}

} // namespace

bool hasCsvExtension(std::string_view path) {
    return hasExtension(path, ".csv");
}

bool hasListExtension(std::string_view path) {
    return hasExtension(path, ".csv") || hasExtension(path, ".txt");
}

bool readsAsCsv(std::string_view path, std::string_view firstLine, char foundDelimiter, bool optionGiven) {
    return optionGiven || foundDelimiter != '\0' || hasCsvExtension(path) || isAddressHeader(firstLine);
}

ListLayout firstLineLayout(std::string_view path, std::string_view firstLine, bool optionGiven,
                           std::optional<char> givenDelimiter) {
    // Detection runs even when a delimiter is given. givenDelimiter alone does not make the list a
    // CSV: the caller must also set optionGiven.
    const char found = detectDelimiter(firstLine);
    if (!readsAsCsv(path, firstLine, found, optionGiven)) {
        return {.csv = false, .delimiter = '\0', .names = {}};
    }
    // With ';' given and ',' found the result is ';'; with neither, as for a lone "Address", it is
    // ','.
    ListLayout layout{
        .csv = true, .delimiter = givenDelimiter || found == '\0' ? givenDelimiter.value_or(',') : found, .names = {}};
    std::vector<FieldSpan> spans;
    splitFields(firstLine, layout.delimiter, spans);
    layout.names.reserve(spans.size());
    for (const auto &span : spans) {
        layout.names.emplace_back(trimBlanks(fieldValue(firstLine, span)));
    }
    return layout;
}

std::optional<std::size_t> besideAddress(std::optional<std::size_t> column, std::size_t address) {
    // An empty column never equals address, so it stays empty; column 2 with address 2 becomes
    // empty, column 3 stays 3.
    return column == address ? std::nullopt : column;
}

std::string columnList(const std::vector<std::string> &names) {
    std::string list;
    for (const auto &name : names) {
        list += list.empty() ? "" : ", ";
        list += quotedText(name);
    }
    return list;
}

} // namespace rtuaddr::taglist
