// translate: addresses written in other tools' notations into the driver's own, one text at a
// time or a whole tag list, in which only the address column is rewritten.
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/list_file.h"
#include "notation/notation.h"
#include "taglist/columns.h"
#include "taglist/csv.h"
#include "taglist/record_reader.h"
#include "taglist/tag_list.h"

#include <string>
#include <vector>

namespace rtuaddr::cli {

namespace {

constexpr std::array<OptionDef, 6> translateOptions{
    {
     {.name = "notations",
         .valueName = "",
         .help = "list the notations, what they denote and where each comes from"},
     {.name = "from", .valueName = "NOTATION", .help = "the notation of the texts (default auto)"},
     {.name = "fc", .valueName = "N", .help = "function code of --address: 1-6, 15, 16"},
     {.name = "address",
         .valueName = "A",
         .help = "0-based address from a device manual, decimal or 0x hexadecimal"},
     {.name = "column",
         .valueName = "NAME",
         .help = "rewrite this column of the CSV FILE (default: Address or a synonym)"},
     {.name = "delimiter",
         .valueName = "D",
         .help = "CSV delimiter: \",\", \";\" or \"tab\" (default: found in the header)"},
     }
};

std::string_view statusName(TranslationStatus status) {
    switch (status) {
    case TranslationStatus::Native:
        return "native";
    case TranslationStatus::Translated:
        return "translated";
    case TranslationStatus::NoEquivalent:
        return "no-equivalent";
    case TranslationStatus::Ambiguous:
        return "ambiguous-notation";
    case TranslationStatus::Unknown:
        return "unknown-notation";
    }
    return "unknown-notation";
}

bool succeeded(const Translation &t) {
    return t.status == TranslationStatus::Native || t.status == TranslationStatus::Translated;
}

int translateTexts(const std::vector<std::string> &texts, NotationChoice from, const Io &io, bool json) {
    bool allTranslated = true;
    for (const auto &text : texts) {
        const Translation t = translateAddress(text, from);
        allTranslated = allTranslated && succeeded(t);
        if (json) {
            JsonObject object;
            object.text("command", "translate").text("text", text).boolean("valid", succeeded(t));
            object.text("status", statusName(t.status));
            if (succeeded(t)) {
                object.text("result", t.result).text("form", t.form);
            } else {
                object.text("reason", statusName(t.status)).text("message", t.message);
            }
            writeLine(io.out, object.finish());
        } else if (succeeded(t)) {
            writeLine(io.out, displayText(text) + " -> " + displayText(t.result) + " (" + t.form + ")");
        } else {
            writeLine(io.err, "rtuaddr: " + terminalText(t.message));
        }
    }
    return allTranslated ? exitAccepted : exitRejected;
}

// The translation of a cell, with the blanks around an unquoted cell and the quotes of a quoted
// one kept as they were.
std::string rewrittenCell(std::string_view raw, const FieldSpan &span, const std::string &result) {
    const std::string_view cell = raw.substr(span.begin, span.end - span.begin);
    if (span.quoted) {
        return "\"" + result + "\"";
    }
    const std::size_t first = cell.find_first_not_of(" \t");
    const std::size_t last = cell.find_last_not_of(" \t");
    if (first == std::string_view::npos) {
        return std::string(cell);
    }
    return std::string(cell.substr(0, first)) + result + std::string(cell.substr(last + 1));
}

class Rewriter {
public:
    Rewriter(const Io &io, TextEncoding encoding) : io_(io), encoding_(encoding) {
        if (encoding == TextEncoding::Utf8Bom) {
            out_ = "\xEF\xBB\xBF";
        } else if (encoding == TextEncoding::Utf16Le) {
            out_ = "\xFF\xFE";
        } else if (encoding == TextEncoding::Utf16Be) {
            out_ = "\xFE\xFF";
        }
    }
    void write(std::string_view text) {
        if (encoding_ == TextEncoding::Utf16Le || encoding_ == TextEncoding::Utf16Be) {
            appendUtf16(out_, text, encoding_ == TextEncoding::Utf16Be);
        } else {
            out_ += text;
        }
        if (out_.size() >= (std::size_t{1} << 16)) {
            flush();
        }
    }
    void flush() {
        std::fwrite(out_.data(), 1, out_.size(), io_.out);
        out_.clear();
    }

private:
    const Io &io_;
    TextEncoding encoding_;
    std::string out_;
};

int translateFile(const Arguments &arguments, NotationChoice from, const Io &io) {
    std::string error;
    bool delimiterGiven = false;
    const auto delimiter = delimiterOption(arguments, error, delimiterGiven);
    if (!delimiter) {
        return usageError(io, "translate", error);
    }
    ListFile file;
    int status = exitAccepted;
    const std::string &path = arguments.positional[0];
    if (!openListFile(path, "translate", io, file, status)) {
        return status;
    }
    TextInput input(file.stream);
    if (!checkListText(input, file, io, status)) {
        return status;
    }
    // Once the list is being written, standard output is the list: under --json too, what goes
    // wrong from then on is said in text on standard error.
    Io listWritten = io;
    listWritten.json = false;
    useBinaryOutput();
    Rewriter out(io, input.encoding());
    RecordReader reader(input);
    Record record;
    bool decided = false;
    bool csv = false;
    std::size_t column = 0;
    std::vector<FieldSpan> spans;
    bool allTranslated = true;
    const auto fail = [&](const Record &r, std::string_view message) {
        allTranslated = false;
        writeLine(io.err, "rtuaddr: " + file.shownName + ":" + std::to_string(r.line) + ": " + terminalText(message));
    };
    while (reader.next(record)) {
        if (record.tooLong) {
            out.flush();
            // A record runs on over line ends only inside a quoted field: a quote not closed.
            const bool quoted = record.raw.find('\n') != std::string::npos;
            writeLine(io.err, "rtuaddr: " + file.shownName + ":" + std::to_string(record.line) +
                                  (quoted ? ": a quoted field runs on past " : ": the line is longer than ") +
                                  std::to_string(maxRecordBytes) +
                                  (quoted ? " bytes: is a quote not closed? translate stops here"
                                          : " bytes: translate stops here"));
            return exitUsage;
        }
        if (record.kind != RecordKind::Data) {
            out.write(record.raw);
            out.write(record.lineEnd);
            continue;
        }
        if (!decided) {
            decided = true;
            const ListLayout layout = firstLineLayout(path, record.raw, delimiterGiven || arguments.has("column"),
                                                      delimiterGiven ? delimiter : std::nullopt);
            csv = layout.csv;
            if (csv) {
                const std::vector<std::string> &names = layout.names;
                const auto name = arguments.value("column");
                const auto foundColumn =
                    name ? findNamedColumn(names, *name) : findColumnByRole(names, ColumnRole::Address);
                if (!foundColumn) {
                    if (!io.json) {
                        out.flush();
                    }
                    return listError(file, io, name ? "no-column-named" : "no-address-column",
                                     "no " +
                                         (name ? "column named " + quotedText(*name) : std::string("address column")) +
                                         "; name it with --column NAME",
                                     exitUsage);
                }
                column = *foundColumn;
                reader.setQuoting(Quoting::Csv, layout.delimiter);
                out.write(record.raw);
                out.write(record.lineEnd);
                continue;
            }
            reader.setQuoting(Quoting::None);
        }
        if (record.openQuote) {
            fail(record, unclosedQuoteMessage());
            out.write(record.raw);
            out.write(record.lineEnd);
            continue;
        }
        if (!csv) {
            spans.assign(1, FieldSpan{.begin = 0, .end = record.raw.size(), .quoted = false});
        } else {
            splitFields(record.raw, reader.delimiter(), spans);
        }
        if (spans.size() <= column) {
            fail(record, "the row has no address field");
            out.write(record.raw);
            out.write(record.lineEnd);
            continue;
        }
        const std::string cell = fieldValue(record.raw, spans[column]);
        const Translation t = translateAddress(cell, from);
        if (t.status == TranslationStatus::Translated) {
            const FieldSpan &span = spans[column];
            out.write(std::string_view(record.raw).substr(0, span.begin));
            out.write(rewrittenCell(record.raw, span, t.result));
            out.write(std::string_view(record.raw).substr(span.end));
        } else {
            if (t.status != TranslationStatus::Native && !trimBlanks(cell).empty()) {
                fail(record, t.message);
            }
            out.write(record.raw);
        }
        out.write(record.lineEnd);
    }
    out.flush();
    if (input.failed()) {
        return readFailure(file, listWritten, input.errorNumber());
    }
    return allTranslated ? exitAccepted : exitRejected;
}

// One argument is a tag list, not an address text, when it is "-" or when read and plan take it
// for one: it names a file that exists, or it ends in .csv or .txt.
bool isFile(const std::string &argument) {
    return argument == "-" || looksLikeTagList(argument);
}

int listNotations(const Io &io, bool json) {
    for (const auto &row : notationTable) {
        if (json) {
            JsonObject object;
            object.text("notation", row.name)
                .text("example", row.example)
                .text("meaning", row.meaning)
                .text("source", row.source);
            writeLine(io.out, object.finish());
            continue;
        }
        writeLine(io.out, std::string(row.name) + ": " + std::string(row.example));
        writeLine(io.out, "    " + std::string(row.meaning));
        writeLine(io.out, "    source: " + std::string(row.source));
    }
    return exitAccepted;
}

int runTranslate(const Arguments &arguments, const Io &io) {
    if (arguments.has("notations")) {
        return listNotations(io, arguments.has("json"));
    }
    NotationChoice from;
    if (const auto name = arguments.value("from")) {
        const auto parsed = parseNotationName(*name);
        if (!parsed) {
            return usageError(io, "translate",
                              "--from must be one of " + std::string(notationNameList()) + ", not " +
                                  quotedText(*name));
        }
        from = *parsed;
    }
    const bool json = arguments.has("json");
    if (arguments.has("fc") || arguments.has("address")) {
        const auto code = arguments.value("fc");
        const auto address = arguments.value("address");
        if (!code || !address || !arguments.positional.empty()) {
            return usageError(io, "translate", "translate: --fc N and --address A go together, without texts");
        }
        return translateTexts({"FC" + std::string(*code) + ":" + std::string(*address)}, from, io, json);
    }
    if (arguments.positional.empty()) {
        return usageError(io, "translate", "translate: missing arguments (usage: rtuaddr translate TEXT... or FILE)");
    }
    if (arguments.has("column") || (arguments.positional.size() == 1 && isFile(arguments.positional[0]))) {
        if (arguments.positional.size() != 1) {
            return usageError(io, "translate", "translate: --column rewrites one FILE");
        }
        return translateFile(arguments, from, io);
    }
    return translateTexts(arguments.positional, from, io, json);
}

} // namespace

const Command translateCommand{
    .name = "translate",
    .synopsis = "TEXT... | FILE [--column NAME] | --fc N --address A | --notations [--from NOTATION]",
    .summary = "translate addresses written in other tools' notations (40001, 4x00001, HR0, FC3:256)",
    .details = "Translates each TEXT into the driver's address and prints TEXT -> ADDRESS (form).  Forms: 5- and\n"
               "6-digit references (40001, 400001; 0 coils, 1 discrete inputs, 3 input registers, 4 holding\n"
               "registers), prefixed references (4x00001, 4x0001, 4:00001), 0-based designators (HR0, IR0, C0,\n"
               "DI0), a function code with a 0-based address (FC3:256, FC3 0x0100, or --fc 3 --address 0x0100),\n"
               "and register bits written .5, :5 or /5.  A number of 5 digits or fewer reads more than one way:\n"
               "it is translated only with --from (ref5, ref6, ref, or fc1 to fc16 for 0-based addresses).\n"
               "With a FILE (a tag list, or - for standard input) it writes the file to standard output with\n"
               "only the address column rewritten; every other byte (quotes, line ends, byte-order mark,\n"
               "comments) is kept.  A text with no equivalent is reported on its line and left as it was.\n"
               "--notations lists the notations with the source of each convention.  Exit status 1 when a text\n"
               "has no translation.",
    .options = translateOptions,
    .minPositional = 0,
    .maxPositional = 1000,
    .run = runTranslate,
};

} // namespace rtuaddr::cli
