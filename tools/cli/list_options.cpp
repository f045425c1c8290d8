/*
 * Carries the command line's list options into ListOptions and returns a message at the first
 * value it cannot use, or nothing when all are good. An option that is not given leaves its field
 * as the caller set it. readListOptions ends in readNotationOption, which also serves commands
 * without a list.
 */
#include "cli/list_options.h"

namespace rtuaddr::cli {

using namespace rtuaddr::messages;
using namespace rtuaddr::notation;
using namespace rtuaddr::taglist;

std::optional<std::string> readNotationOption(const Arguments &arguments, std::optional<NotationChoice> &from) {
    if (const auto name = arguments.value("from")) {
        from = parseNotationName(*name);
        // from has been overwritten by now, so after a bad name it is empty and the caller's
        // earlier choice is gone.
        if (!from) {
            return "--from must be one of " + std::string(notationNameList()) + ", not " + quotedText(*name);
        }
    }
    return std::nullopt;
}

std::optional<std::string> readListOptions(const Arguments &arguments, ListOptions &options) {
    constexpr std::array<std::pair<std::string_view, ColumnRole>, 4> columnOptions{
        {{"column", ColumnRole::Address},
         {"station-column", ColumnRole::Station},
         {"type-column", ColumnRole::Type},
         {"name-column", ColumnRole::Name}}
    };
    for (const auto &[option, role] : columnOptions) {
        if (const auto name = arguments.value(option)) {
            options.columns[roleIndex(role)] = std::string(*name);
        }
    }
    if (const auto text = arguments.value("delimiter")) {
        if (*text == "," || *text == ";") {
            // The text is exactly one character here, so its first is the whole delimiter.
            options.delimiter = (*text)[0];
        } else if (*text == "tab" || *text == "\t") {
            options.delimiter = '\t';
        } else {
            return "--delimiter must be \",\", \";\" or \"tab\", not " + quotedText(*text);
        }
    }
    return readNotationOption(arguments, options.from);
}

} // namespace rtuaddr::cli
