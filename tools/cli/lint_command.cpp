// The lint command: reads a tag list (a plain list or a CSV of any common delimiter and
// encoding), finds its columns, and hands each line's cells to the Linter.
#include "cli/commands.h"
#include "cli/lint.h"
#include "cli/list_file.h"
#include "cli/list_options.h"
#include "taglist/tag_rows.h"

#include <limits>
#include <string>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;

namespace {

// The help texts only state the defaults; the numbers that apply are passed to integerOption in
// runLint, so a new default has to be changed in both places. strict and quiet have an empty
// valueName, take no value and are read there with has().
constexpr std::array<OptionDef, 6> lintOwnOptions{
    {
     {.name = "type",
         .valueName = "T",
         .help = "data type of every address without a type column (a name or a number 0-255); default: bool for "
                 "a B address or one with \".\", else int16"},
     {.name = "station", .valueName = "S", .help = "station number used when an address has none (default 1)"},
     {.name = "link", .valueName = "L", .help = "link number used when an address has none (default 0)"},
     {.name = "count", .valueName = "N", .help = "items each address must hold (default 1)"},
     {.name = "strict", .valueName = "", .help = "warnings fail the list (exit status 1)"},
     {.name = "quiet", .valueName = "", .help = "print the summary only"},
     }
};
constexpr auto lintOptions = withListOptions(lintOwnOptions);

// Settings fill up in stages: from the options, from the opened reader, then from the header row
// if the list has one. The Linter takes its own copy when it is built, so it must be built after
// the last stage that applies.
int runLint(const Arguments &arguments, const Io &io) {
    LintSettings settings;
    std::string error;
    if (!typeOption(arguments, settings.type, error)) {
        return usageError(io, "lint", error);
    }
    // The text is what the Linter resolves for a line without a type cell. The number in
    // settings.type serves for refusals made before a line's type is settled, and for
    // typesInferred below.
    if (const auto text = arguments.value("type")) {
        settings.typeText = std::string(*text);
    }
    // Each option is read only when the one before it was good, so error keeps the first problem
    // and the one test of count covers all three. With --station 300, outside 0 to 255, link and
    // count stay empty and the message is about the station.
    const auto station = integerOption(arguments, "station", 0, 255, 1, error);
    const auto link = station ? integerOption(arguments, "link", 0, 255, 0, error) : std::nullopt;
    const auto count =
        link ? integerOption(arguments, "count", 0, std::numeric_limits<std::uint32_t>::max(), 1, error) : std::nullopt;
    if (!count) {
        return usageError(io, "lint", error);
    }
    ListOptions options;
    // The sense is reversed here: a value is the problem, and an empty result means the options
    // were read.
    if (auto problem = readListOptions(arguments, options)) {
        return usageError(io, "lint", *problem);
    }
    // Taken now because options is moved into the reader below and must not be read after that.
    settings.from = options.from;
    // The ranges given to integerOption make these three casts lossless.
    settings.station = static_cast<std::uint8_t>(*station);
    settings.link = static_cast<std::uint8_t>(*link);
    settings.count = static_cast<std::uint32_t>(*count);
    settings.json = arguments.has("json");
    settings.strict = arguments.has("strict");
    settings.quiet = arguments.has("quiet");

    const std::string path = arguments.positional.empty() ? std::string("-") : arguments.positional[0];
    TagListReader reader(std::move(options));
    if (!reader.open(path)) {
        return listFault("lint", reader, io);
    }
    settings.fileName = reader.shownName();
    settings.jsonFileName = reader.name();
    // Empty until the first row shows whether there is a header, since a header still changes the
    // settings.
    std::optional<Linter> linter;
    TagRow row;
    while (reader.next(row)) {
        if (row.kind == RowKind::Header) {
            // Set only for a list with a header; a plain list keeps false and gets no notice about
            // its types.
            settings.typesInferred = !reader.column(ColumnRole::Type) && !settings.type;
            settings.decimalComma = reader.delimiter() == ';';
            // The columns that scale a value, named in the summary, so that one that went unread
            // (a name the tool does not know) is seen missing.
            for (const ColumnRole role :
                 {ColumnRole::Scale, ColumnRole::Offset, ColumnRole::RawLow, ColumnRole::RawHigh, ColumnRole::EuLow,
                  ColumnRole::EuHigh, ColumnRole::Units}) {
                // The names are the header's own spelling, in the order of the roles above. A list
                // with only a Units column also makes valueColumns non-empty, so judge still asks
                // hasScalingCells of each row.
                if (const auto column = reader.column(role)) {
                    settings.valueColumns.push_back(reader.columnNames()[*column]);
                }
            }
            if (settings.typesInferred) {
                writeLine(io.err, "rtuaddr: " + reader.shownName() + ": " + noTypeColumnMessage());
            }
            // Last in this branch, as later changes to settings would not reach the copy. emplace
            // also discards an earlier Linter with its counts.
            linter.emplace(settings, io);
            continue;
        }
        // A list without a header builds its Linter at its first row, from the options and file
        // names alone.
        if (!linter) {
            linter.emplace(settings, io);
        }
        if (row.kind == RowKind::Unreadable) {
            // For missing-field the text is empty and row.record is not touched; any other reason
            // needs row.record to be set.
            linter->unreadable(row.line, row.reason == "missing-field" ? std::string_view() : row.record->raw,
                               row.reason, row.message);
            continue;
        }
        linter->judge(row);
    }
    // The loop also ends when reading fails, so this comes before finish: a list read in part must
    // not be summed up as a whole one.
    if (reader.fault()) {
        return listFault("lint", reader, io);
    }
    // A list that gave no rows still gets its summary and exit status.
    if (!linter) {
        linter.emplace(settings, io);
    }
    return linter->finish();
}

} // namespace

// The limit of one positional argument matches runLint, which reads only the first.
const Command lintCommand{
    .name = "lint",
    .synopsis = "[FILE|-] [--type T] [--station S] [--link L] [--count N] [--column NAME] [--type-column NAME] "
                "[--name-column NAME] [--station-column NAME] [--delimiter D] [--from NOTATION] [--strict] [--quiet]",
    .summary = "check every address of a tag list (one per line, or a CSV) as GetAddrData would encode it",
    .details = "Reads FILE (standard input for - or no FILE): UTF-8 with or without a byte-order mark, or UTF-16\n"
               "with one.  Blank lines and lines that begin with \"#\" are skipped.  When the first other line\n"
               "holds a \",\", \";\" or tab (or is an address column's name alone, such as Address, or the file\n"
               "ends in .csv in any case, or a column option is given) it is a CSV header, and its most\n"
               "frequent delimiter is the list's; header names are matched without regard\n"
               "to case, blanks, \"_\" and \"-\": the address column is Address, Modbus Address, Addr, Register,\n"
               "Tag Address, ...; the type column Type, Data Type, ...; the name column Name, Tag, Tag Name, ....\n"
               "Double-quoted fields may hold delimiters, \"\" and line breaks.  A line of more than 65536 bytes\n"
               "is one invalid line.  Each address is encoded as GetAddrData would, with its data type from the\n"
               "type column (the tool's names, IEC 61131-3 names such as INT, DINT, REAL, LREAL, or HMI names\n"
               "such as Boolean, Float32, Word, DWord), else --type, else the text (bool for a B address or\n"
               "one with \".\", else int16; a CSV without a type column says so once).  Then the list as a whole:\n"
               "an address used twice, items that share a register, a tag name used twice are invalid lines;\n"
               "stations 0 and 248 to 255, a lower-case device letter and a leading blank are warnings.\n"
               "Prints FILE:LINE: TEXT: reason for each, the items per station and data area, then\n"
               "\"N addresses, M invalid, K warnings\".  Exit status 1 when a line is invalid (or, with --strict,\n"
               "has a warning).  Memory does not grow with the lines but with the tag names and stations.",
    .json = "one object per address (its encoding and warnings, or the reason), then a summary object",
    .options = lintOptions,
    .minPositional = 0,
    .maxPositional = 1,
    .run = runLint,
};

} // namespace rtuaddr::cli
