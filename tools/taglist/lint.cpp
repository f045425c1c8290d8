// lint: judges every address of a tag list as GetAddrData would encode it.  The list is read a
// line at a time into one reused string and the report is written through one reused buffer,
// so memory stays flat however long the list is.
#include "cli/commands.h"
#include "taglist/csv.h"

#include <array>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace rtuaddr::cli {

namespace {

// The defaults named in these help texts are set elsewhere, in LintSettings and in the
// integerOption calls of runLint, so a changed default has to be changed in both places.
constexpr std::array<OptionDef, 5> lintOptions{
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
         .help = "CSV column that holds the addresses (default: address, else the first)"},
     }
};

// Report text gathers in memory until it reaches this many bytes (65536), so a long list costs few
// writes.
constexpr std::size_t flushSize = std::size_t{1} << 16;
constexpr std::size_t readBufferSize = std::size_t{1} << 16;
// Longest record whose quoted field spans lines; past it the quote counts as never closed.
constexpr std::size_t maxQuotedRecord = std::size_t{1} << 16;

// Filled by runLint from the command line, then moved into the Linter, which reads it without
// changing it.
struct LintSettings {
    std::optional<std::uint8_t> type;
    std::uint8_t station = 1;
    std::uint8_t link = 0;
    std::uint32_t count = 1;
    std::optional<std::string> column;
    bool json = false;
    bool csvByName = false; // the file name ends in .csv
    std::string fileName;   // as shown in the report
};

// Where the data type of an address came from, shown as "typeSource" in the JSON report.
enum class TypeSource : std::uint8_t { Column, Option, Inferred };

std::string_view typeSourceName(TypeSource source) {
    switch (source) {
    case TypeSource::Column:
        return "column";
    case TypeSource::Option:
        return "option";
    case TypeSource::Inferred:
        return "inferred";
    }
    // Reached only by a value outside the enumerators; the switch handles each named one.
    return "inferred";
}

// Holds the state of one pass over one list. The caller passes the lines in order to line(), stops
// if it returns false, and otherwise calls finish() once. The first content line settles whether
// the list is plain or CSV, and that choice holds to the end. Records go through record() to
// judge(), and rejections from any stage end in invalid().
class Linter {
public:
    Linter(LintSettings settings, const Io &io) : settings_(std::move(settings)), io_(io) {}

    // One line of the input, without its newline; false when the list cannot be read on.
    bool line(std::string_view text, std::size_t lineNumber);
    // Judges a record left open at the end of the input, prints the summary; the exit status.
    int finish();

private:
    bool header(std::string_view text);
    void record(std::string_view text, std::size_t lineNumber);
    void judge(std::string_view address, std::optional<std::string_view> typeCell, std::size_t lineNumber);
    void invalid(std::string_view address, std::size_t lineNumber, const Rejection &rejection, std::uint8_t dataType,
                 TypeSource source);
    void report(std::size_t lineNumber, std::string_view address, std::string_view message);
    void jsonLine(const std::string &object);
    void flush(bool always);
    [[nodiscard]] std::string location(std::size_t lineNumber) const;

    LintSettings settings_;
    Io io_;
    bool decided_ = false; // the first content line has been seen
    bool csv_ = false;
    // Zero-based position in a record; header() sets it, and a plain list leaves it unused.
    std::size_t addressColumn_ = 0;
    std::string addressColumnName_;
    std::optional<std::size_t> typeColumn_;
    std::optional<std::size_t> nameColumn_;
    // Reused for each record. splitCsvRecord enlarges it but does not shrink it, so strings past
    // the current field count are left over from longer records.
    std::vector<std::string> fields_;
    std::string pending_; // a CSV record whose quoted field goes on on the next line
    std::size_t pendingLine_ = 0;
    bool pendingOpen_ = false;
    std::string copy_; // the address as the encoder upper-cases it
    std::string out_;
    // Counts judged addresses and also records rejected before judge() is reached; those callers
    // of invalid() raise it themselves.
    std::uint64_t addresses_ = 0;
    std::uint64_t invalid_ = 0;
    std::uint64_t warnings_ = 0;
};

std::string Linter::location(std::size_t lineNumber) const {
    return settings_.fileName + ":" + std::to_string(lineNumber) + ": ";
}

// The size is tested after a whole line is appended, so the buffer can pass flushSize by part of a
// line, and a line is not split between two writes.
void Linter::flush(bool always) {
    if (always || out_.size() >= flushSize) {
        std::fwrite(out_.data(), 1, out_.size(), io_.out);
        out_.clear();
    }
}

void Linter::report(std::size_t lineNumber, std::string_view address, std::string_view message) {
    out_ += location(lineNumber);
    out_ += displayText(address);
    out_ += ": ";
    out_ += message;
    out_ += '\n';
    flush(false);
}

void Linter::jsonLine(const std::string &object) {
    out_ += object;
    out_ += '\n';
    flush(false);
}

// Finds the address, type and name columns from the first content line. The line itself is not
// judged as an address. False means the column asked for is missing, which ends the run.
bool Linter::header(std::string_view text) {
    const CsvSplit split = splitCsvRecord(text, fields_);
    // findColumn takes a count beside the vector; the copy holds exactly the fields of this line,
    // so names.size() can serve as that count.
    std::vector<std::string> names(fields_.begin(), fields_.begin() + static_cast<std::ptrdiff_t>(split.fieldCount));
    // A column named with --column must exist: there is no fallback to "address" or to the first
    // column, and the error lists the names that were found.
    if (settings_.column) {
        const auto column = findColumn(names, names.size(), *settings_.column);
        if (!column) {
            std::string list;
            for (const auto &name : names) {
                if (!list.empty()) {
                    list += ", ";
                }
                list += quotedText(trimBlanks(name));
            }
            writeLine(io_.err, "rtuaddr: " + settings_.fileName + ": no column named " + quotedText(*settings_.column) +
                                   " (columns: " + list + ")");
            return false;
        }
        addressColumn_ = *column;
    } else {
        // Without an "address" column the first one is used. With the header "tag,addr" this gives
        // column 0, "tag".
        addressColumn_ = findColumn(names, names.size(), "address").value_or(0);
    }
    addressColumnName_ = std::string(trimBlanks(names[addressColumn_]));
    typeColumn_ = findColumn(names, names.size(), "type");
    // One column cannot serve as both. With the header "type,name" and no --column, the addresses
    // fall back to column 0, which is also "type", so the type column is dropped and its cells are
    // read as addresses. An empty optional does not equal any index, so a list without a type
    // column passes through unchanged.
    if (typeColumn_ == addressColumn_) {
        typeColumn_.reset();
    }
    nameColumn_ = findColumn(names, names.size(), "name");
    if (nameColumn_ == addressColumn_) {
        nameColumn_.reset();
    }
    return true;
}

bool Linter::line(std::string_view text, std::size_t lineNumber) {
    // The file is opened in binary mode and getline removes just the newline, so a CRLF list still
    // carries the carriage return here.
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    // Comes before the test for blank and "#" lines, because inside an open quoted field such
    // lines are data and not lines to skip.
    if (pendingOpen_) {
        // getline dropped the line break, but it belongs to the quoted field, so it is put back.
        pending_ += '\n';
        pending_ += text;
        if (pending_.size() > maxQuotedRecord) {
            // A quote that is never closed would swallow the rest of the list: report it and
            // go on with the next line.
            pendingOpen_ = false;
            // judge() is not reached for this record, so it is counted here. Only its first line
            // is shown, under the number of the line where the quote opened; the lines gathered
            // after it are not judged.
            ++addresses_;
            invalid(std::string_view(pending_).substr(0, pending_.find('\n')), pendingLine_,
                    {.reason = Reason::None, .message = unclosedQuoteMessage(), .index = std::nullopt},
                    settings_.type.value_or(1), TypeSource::Inferred);
            return true;
        }
        // The view passed here points into pending_ itself, so record() must not assign to
        // pending_ while pendingOpen_ is set.
        record(pending_, pendingLine_);
        return true;
    }
    // Must be removed before the header is split, or the mark would become part of the first
    // column name and that name would not match.
    if (lineNumber == 1 && text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3); // a byte-order mark some spreadsheet programs write
    }
    // Trimmed for this test only. The untrimmed text is passed on, so that judge() can still warn
    // about a leading blank.
    const std::string_view trimmed = trimBlanks(text);
    if (trimmed.empty() || trimmed.front() == '#') {
        return true;
    }
    // Decided once. If the first content line is "B1", a later "B2,x" is judged whole as one
    // address, since commas no longer matter.
    if (!decided_) {
        decided_ = true;
        csv_ = settings_.column.has_value() || settings_.csvByName || text.find(',') != std::string_view::npos;
        if (csv_) {
            return header(text);
        }
    }
    if (csv_) {
        record(text, lineNumber);
    } else {
        judge(text, std::nullopt, lineNumber);
    }
    return true;
}

// Splits one record and judges its address cell. A record with an open quote is kept in pending_
// and split again from its start after each further line; maxQuotedRecord bounds that repeated
// work.
void Linter::record(std::string_view text, std::size_t lineNumber) {
    const CsvSplit split = splitCsvRecord(text, fields_);
    if (split.openQuote) {
        // When a record is already pending, text is pending_ and the line number is known, so
        // there is nothing to store.
        if (!pendingOpen_) {
            pending_.assign(text);
            pendingLine_ = lineNumber;
            pendingOpen_ = true;
        }
        return;
    }
    pendingOpen_ = false;
    // Compared with the field count of this record, not with fields_.size(), which may count older
    // fields. With addressColumn_ 2, the record "a,b" has 2 fields and is rejected as too short.
    if (split.fieldCount <= addressColumn_) {
        ++addresses_;
        invalid({}, lineNumber,
                {.reason = Reason::EmptyText,
                 .message = missingColumnMessage(addressColumnName_, split.fieldCount),
                 .index = std::nullopt},
                settings_.type.value_or(1), TypeSource::Inferred);
        return;
    }
    std::optional<std::string_view> typeCell;
    // A short record or a blank type cell leaves typeCell empty, so the type falls back to --type
    // or to the text of the address.
    if (typeColumn_ && split.fieldCount > *typeColumn_ && !trimBlanks(fields_[*typeColumn_]).empty()) {
        // A view into fields_, valid until the next split; judge() does not split.
        typeCell = fields_[*typeColumn_];
    }
    judge(fields_[addressColumn_], typeCell, lineNumber);
}

// Raises invalid_ but not addresses_, which the caller must already have raised. Text mode writes
// one line with the reason, JSON mode one object.
void Linter::invalid(std::string_view address, std::size_t lineNumber, const Rejection &rejection,
                     std::uint8_t dataType, TypeSource source) {
    ++invalid_;
    if (!settings_.json) {
        report(lineNumber, address, rejection.message);
        return;
    }
    JsonObject object;
    object.text("file", settings_.fileName).number("line", static_cast<std::int64_t>(lineNumber)).text("text", address);
    if (csv_ && nameColumn_ && fields_.size() > *nameColumn_) {
        object.text("name", fields_[*nameColumn_]);
    }
    object.number("type", dataType).text("typeSource", typeSourceName(source)).boolean("valid", false);
    addRejectionJson(object, rejection);
    jsonLine(object.finish());
}

// Picks the data type from the type cell, else --type, else the address text, then encodes the
// address and reports the result.
void Linter::judge(std::string_view address, std::optional<std::string_view> typeCell, std::size_t lineNumber) {
    ++addresses_;
    std::uint8_t dataType = 1;
    TypeSource source = TypeSource::Inferred;
    if (typeCell) {
        const auto parsed = parseDataType(*typeCell);
        // An unknown type name rejects the address without encoding it; it does not fall back to
        // --type. The report then carries the initial dataType.
        if (!parsed) {
            invalid(address, lineNumber,
                    {.reason = Reason::None, .message = unknownDataTypeMessage(trimBlanks(*typeCell)), .index = {}},
                    dataType, TypeSource::Column);
            return;
        }
        dataType = *parsed;
        source = TypeSource::Column;
    } else if (settings_.type) {
        dataType = *settings_.type;
        source = TypeSource::Option;
    } else {
        dataType = inferredDataType(address);
    }

    // The encoder works on this copy, so the address keeps its original case for the report and
    // for lowerCaseWarning below.
    copy_.assign(address);
    const EncodedAddress encoded = encodeAddress(copy_, settings_.link, settings_.station, dataType, settings_.count);
    if (encoded.reason != Reason::None) {
        invalid(address, lineNumber, explainEncode(address, dataType, settings_.count, encoded), dataType, source);
        return;
    }
    // Looked for only once the address has encoded. Both can apply, so one address may add 2 to
    // warnings_.
    const std::array<std::optional<std::string>, 2> warnings{leadingBlankWarning(address), lowerCaseWarning(address)};
    for (const auto &warning : warnings) {
        if (warning) {
            ++warnings_;
            if (!settings_.json) {
                report(lineNumber, address, "warning: " + *warning);
            }
        }
    }
    // In text mode a valid address prints nothing beyond its warnings; in JSON mode it gets an
    // object of its own.
    if (!settings_.json) {
        return;
    }
    JsonObject object;
    object.text("file", settings_.fileName).number("line", static_cast<std::int64_t>(lineNumber)).text("text", address);
    if (csv_ && nameColumn_ && fields_.size() > *nameColumn_) {
        object.text("name", fields_[*nameColumn_]);
    }
    object.number("type", dataType).text("typeSource", typeSourceName(source)).boolean("valid", true);
    addEncodingJson(object, encoded, dataType, settings_.count);
    JsonArray warningList;
    for (const auto &warning : warnings) {
        if (warning) {
            warningList.text(*warning);
        }
    }
    object.raw("warnings", warningList.finish());
    jsonLine(object.finish());
}

int Linter::finish() {
    // The input ended inside a quoted field, so the record never reached judge() and is counted
    // and rejected here.
    if (pendingOpen_) {
        pendingOpen_ = false;
        ++addresses_;
        invalid(pending_, pendingLine_,
                {.reason = Reason::None, .message = unclosedQuoteMessage(), .index = std::nullopt},
                settings_.type.value_or(1), TypeSource::Inferred);
    }
    if (settings_.json) {
        JsonObject summary;
        summary.boolean("summary", true)
            .text("file", settings_.fileName)
            .number("addresses", static_cast<std::int64_t>(addresses_))
            .number("invalid", static_cast<std::int64_t>(invalid_))
            .number("warnings", static_cast<std::int64_t>(warnings_));
        jsonLine(summary.finish());
    } else {
        out_ += std::to_string(addresses_) + (addresses_ == 1 ? " address, " : " addresses, ") +
                std::to_string(invalid_) + " invalid, " + std::to_string(warnings_) +
                (warnings_ == 1 ? " warning\n" : " warnings\n");
    }
    // Forced, because whatever is still below flushSize would otherwise stay unwritten.
    flush(true);
    // Warnings alone do not change the exit status.
    return invalid_ > 0 ? exitRejected : exitAccepted;
}

// Checks all options before opening the input, so a usage error is reported without reading
// anything.
int runLint(const Arguments &arguments, const Io &io) {
    LintSettings settings;
    std::string error;
    if (!typeOption(arguments, settings.type, error)) {
        return usageError(io, "lint", error);
    }
    // Each option is parsed only if the one before it succeeded, so error keeps the first failure
    // and the single test of count covers all three.
    const auto station = integerOption(arguments, "station", 0, 255, 1, error);
    const auto link = station ? integerOption(arguments, "link", 0, 255, 0, error) : std::nullopt;
    const auto count =
        link ? integerOption(arguments, "count", 0, std::numeric_limits<std::uint32_t>::max(), 1, error) : std::nullopt;
    if (!count) {
        return usageError(io, "lint", error);
    }
    // The ranges given to integerOption make these narrowing casts lossless.
    settings.station = static_cast<std::uint8_t>(*station);
    settings.link = static_cast<std::uint8_t>(*link);
    settings.count = static_cast<std::uint32_t>(*count);
    if (const auto column = arguments.value("column")) {
        settings.column = std::string(*column);
    }
    settings.json = arguments.has("json");

    const std::string path = arguments.positional.empty() ? std::string("-") : arguments.positional[0];
    // Declared before the stream that uses it, so it is destroyed after it.
    std::vector<char> readBuffer(readBufferSize);
    std::ifstream file;
    std::istream *input = &std::cin;
    if (path == "-") {
        settings.fileName = "<stdin>";
    } else {
        // Set before open, since a buffer given to an already open file may be ignored.
        file.rdbuf()->pubsetbuf(readBuffer.data(), static_cast<std::streamsize>(readBuffer.size()));
        file.open(path, std::ios::binary);
        if (!file) {
            writeLine(io.err, "rtuaddr: cannot open " + quotedText(path));
            return exitUsage;
        }
        settings.fileName = path;
        // The match is case-sensitive: "tags.CSV" does not count by name and is taken as CSV only
        // through --column or a comma in its first content line.
        settings.csvByName = path.size() >= 4 && path.ends_with(".csv");
        input = &file;
    }

    Linter linter(std::move(settings), io);
    std::string text;
    std::size_t lineNumber = 0;
    while (std::getline(*input, text)) {
        // Skipped lines are numbered too, so the reported numbers match the file.
        if (!linter.line(text, ++lineNumber)) {
            return exitUsage;
        }
    }
    // The loop also ends at a normal end of file; bad() singles out a read error, which ends the
    // run without a summary.
    if (input->bad()) {
        writeLine(io.err, "rtuaddr: cannot read " + quotedText(path));
        return exitUsage;
    }
    return linter.finish();
}

} // namespace

const Command lintCommand{
    .name = "lint",
    .synopsis = "[FILE|-] [--type T] [--station S] [--link L] [--count N] [--column NAME]",
    .summary = "check every address of a tag list (one per line, or a CSV) as GetAddrData would encode it",
    .details = "Reads FILE (standard input for - or no FILE) one line at a time.  Blank lines and lines that\n"
               "begin with \"#\" are skipped.  When the first other line holds a comma (or the file ends in .csv,\n"
               "or --column is given) it is a CSV header: the addresses are in the column named by --column,\n"
               "else the column \"address\", else the first; double-quoted fields may hold commas, \"\" and line\n"
               "breaks.  Each address is encoded as GetAddrData would, with its data type taken from a \"type\"\n"
               "column (bool; int16, uint16; int32, uint32, float; int64, uint64, double; or a number), else\n"
               "from --type, else from the text (bool for a B address or one with \".\", else int16).\n"
               "Prints FILE:LINE: TEXT: reason for each invalid address and FILE:LINE: TEXT: warning: ... for\n"
               "an address that encodes but is refused by the parse and the range check as written (a\n"
               "lower-case device letter, a leading blank), then \"N addresses, M invalid, K warnings\".\n"
               "Exit status 1 when any address is invalid.",
    .options = lintOptions,
    .minPositional = 0,
    .maxPositional = 1,
    .run = runLint,
};

} // namespace rtuaddr::cli
