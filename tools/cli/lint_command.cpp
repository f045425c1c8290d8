// The lint command: reads a tag list (a plain list or a CSV of any common delimiter and
// encoding), finds its columns, and hands each line's cells to the Linter.
#include "cli/commands.h"
#include "cli/lint.h"
#include "cli/list_file.h"
#include "taglist/columns.h"
#include "taglist/csv.h"
#include "taglist/record_reader.h"

#include <limits>
#include <string>
#include <vector>

namespace rtuaddr::cli {

namespace {

constexpr std::array<OptionDef, 11> lintOptions{
    {
     {.name = "type",
         .valueName = "T",
         .help = "data type of every address without a type column (a name or a number 0-255); default: bool for "
                 "a B address or one with \".\", else int16"},
     {.name = "station", .valueName = "S", .help = "station number used when an address has none (default 1)"},
     {.name = "link", .valueName = "L", .help = "link number used when an address has none (default 0)"},
     {.name = "count", .valueName = "N", .help = "items each address must hold (default 1)"},
     {.name = "column",
         .valueName = "NAME",
         .help = "CSV column that holds the addresses (default: Address or a synonym)"},
     {.name = "type-column",
         .valueName = "NAME",
         .help = "CSV column that holds the data types (default: Type, Data Type, ...)"},
     {.name = "name-column",
         .valueName = "NAME",
         .help = "CSV column that holds the tag names (default: Name, Tag, ...)"},
     {.name = "delimiter",
         .valueName = "D",
         .help = "CSV delimiter: \",\", \";\" or \"tab\" (default: found in the header)"},
     {.name = "from",
         .valueName = "NOTATION",
         .help = "translate each address from this notation first (see 'translate')"},
     {.name = "strict", .valueName = "", .help = "warnings fail the list (exit status 1)"},
     {.name = "quiet", .valueName = "", .help = "print the summary only"},
     }
};

// The columns lint reads, from the header; false (with the error answered) when the address
// column, or a column named on the command line, is not there.
struct Columns {
    std::size_t address = 0;
    std::string addressName;
    std::optional<std::size_t> type;
    std::optional<std::size_t> name;
};

bool findColumns(const Arguments &arguments, const std::vector<std::string> &names, const ListFile &file, const Io &io,
                 Columns &columns) {
    const auto named = [&](std::string_view option, ColumnRole role, std::optional<std::size_t> &out) {
        if (const auto value = arguments.value(option)) {
            out = findNamedColumn(names, *value);
            if (!out) {
                listError(file, io, "no-column-named",
                          "no column named " + quotedText(*value) + " (columns: " + columnList(names) + ")", exitUsage);
                return false;
            }
            return true;
        }
        out = findColumnByRole(names, role);
        return true;
    };
    std::optional<std::size_t> address;
    if (!named("column", ColumnRole::Address, address) || !named("type-column", ColumnRole::Type, columns.type) ||
        !named("name-column", ColumnRole::Name, columns.name)) {
        return false;
    }
    if (!address) {
        listError(file, io, "no-address-column",
                  "no address column (columns: " + columnList(names) + "); name it with --column NAME, or head it " +
                      columnSynonymList(ColumnRole::Address),
                  exitUsage);
        return false;
    }
    columns.address = *address;
    columns.addressName = names[*address];
    columns.type = besideAddress(columns.type, columns.address);
    columns.name = besideAddress(columns.name, columns.address);
    return true;
}

int runLint(const Arguments &arguments, const Io &io) {
    LintSettings settings;
    std::string error;
    if (!typeOption(arguments, settings.type, error)) {
        return usageError(io, "lint", error);
    }
    const auto station = integerOption(arguments, "station", 0, 255, 1, error);
    const auto link = station ? integerOption(arguments, "link", 0, 255, 0, error) : std::nullopt;
    const auto count =
        link ? integerOption(arguments, "count", 0, std::numeric_limits<std::uint32_t>::max(), 1, error) : std::nullopt;
    bool delimiterGiven = false;
    const auto delimiter = count ? delimiterOption(arguments, error, delimiterGiven) : std::nullopt;
    if (!delimiter) {
        return usageError(io, "lint", error);
    }
    if (const auto from = arguments.value("from")) {
        settings.from = parseNotationName(*from);
        if (!settings.from) {
            return usageError(
                io, "lint", "--from must be one of " + std::string(notationNameList()) + ", not " + quotedText(*from));
        }
    }
    settings.station = static_cast<std::uint8_t>(*station);
    settings.link = static_cast<std::uint8_t>(*link);
    settings.count = static_cast<std::uint32_t>(*count);
    settings.json = arguments.has("json");
    settings.strict = arguments.has("strict");
    settings.quiet = arguments.has("quiet");

    ListFile file;
    int status = exitAccepted;
    const std::string path = arguments.positional.empty() ? std::string("-") : arguments.positional[0];
    if (!openListFile(path, "lint", io, file, status)) {
        return status;
    }
    settings.fileName = file.shownName;
    settings.jsonFileName = file.name;
    TextInput input(file.stream);
    if (!checkListText(input, file, io, status)) {
        return status;
    }
    RecordReader reader(input);
    Record record;
    bool decided = false;
    bool csv = false;
    Columns columns;
    std::vector<FieldSpan> spans;
    std::optional<Linter> linter;
    std::vector<std::string> cells(3);
    while (reader.next(record)) {
        if (record.kind != RecordKind::Data) {
            continue;
        }
        if (!decided) {
            decided = true;
            const ListLayout layout = firstLineLayout(path, record.raw,
                                                      delimiterGiven || arguments.has("column") ||
                                                          arguments.has("type-column") || arguments.has("name-column"),
                                                      delimiterGiven ? delimiter : std::nullopt);
            csv = layout.csv;
            if (csv) {
                if (record.tooLong) {
                    return listError(file, io, "header-too-long",
                                     "the header is longer than " + std::to_string(maxRecordBytes) + " bytes",
                                     exitUsage);
                }
                if (!findColumns(arguments, layout.names, file, io, columns)) {
                    return exitUsage;
                }
                settings.typesInferred = !columns.type && !settings.type;
                if (settings.typesInferred) {
                    writeLine(io.err, "rtuaddr: " + file.shownName +
                                          ": no type column: each data type is inferred from its address (bool for "
                                          "B or \".\", else int16); name the column with --type-column or give --type");
                }
                reader.setQuoting(Quoting::Csv, layout.delimiter);
                linter.emplace(settings, io);
                continue;
            }
            reader.setQuoting(Quoting::None);
            linter.emplace(settings, io);
        }
        if (record.tooLong) {
            const bool quoted = record.raw.find('\n') != std::string::npos;
            linter->unreadable(record.line, record.raw, "record-too-long",
                               quoted ? "a quoted field runs on past " + std::to_string(maxRecordBytes) +
                                            " bytes, the longest record lint reads: is a quote not closed?"
                                      : "the line is longer than " + std::to_string(maxRecordBytes) +
                                            " bytes, the longest lint reads");
            continue;
        }
        if (record.openQuote) {
            linter->unreadable(record.line, record.raw, "unclosed-quote", unclosedQuoteMessage());
            continue;
        }
        if (!csv) {
            linter->judge({.line = record.line, .address = record.raw, .type = std::nullopt, .name = std::nullopt});
            continue;
        }
        splitFields(record.raw, reader.delimiter(), spans);
        if (spans.size() <= columns.address) {
            linter->unreadable(record.line, {}, "missing-field",
                               missingColumnMessage(columns.addressName, spans.size()));
            continue;
        }
        cells[0] = fieldValue(record.raw, spans[columns.address]);
        LintLine line{.line = record.line, .address = cells[0], .type = std::nullopt, .name = std::nullopt};
        if (columns.type && *columns.type < spans.size()) {
            cells[1] = fieldValue(record.raw, spans[*columns.type]);
            if (!trimBlanks(cells[1]).empty()) {
                line.type = cells[1];
            }
        }
        if (columns.name && *columns.name < spans.size()) {
            cells[2] = fieldValue(record.raw, spans[*columns.name]);
            line.name = cells[2];
        }
        linter->judge(line);
    }
    if (input.failed()) {
        return readFailure(file, io, input.errorNumber());
    }
    if (!linter) {
        linter.emplace(settings, io);
    }
    return linter->finish();
}

} // namespace

const Command lintCommand{
    .name = "lint",
    .synopsis = "[FILE|-] [--type T] [--station S] [--link L] [--count N] [--column NAME] [--type-column NAME] "
                "[--name-column NAME] [--delimiter D] [--from NOTATION] [--strict] [--quiet]",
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
    .options = lintOptions,
    .minPositional = 0,
    .maxPositional = 1,
    .run = runLint,
};

} // namespace rtuaddr::cli
