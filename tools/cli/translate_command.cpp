// translate: addresses written in other tools' notations into the driver's own, one text at a
// time or a whole tag list, in which only the address column is rewritten.
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/list_file.h"
#include "cli/list_options.h"
#include "notation/notation.h"
#include "taglist/csv.h"
#include "taglist/tag_list.h"
#include "taglist/tag_rows.h"

#include <limits>
#include <string>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::messages;
using namespace rtuaddr::notation;
using namespace rtuaddr::taglist;

namespace {

// Only the options particular to translate stand here; runTranslate also asks for --from, --column
// and --json.
constexpr std::array<OptionDef, 3> translateOwnOptions{
    {
     {.name = "notations",
         .valueName = "",
         .help = "list the notations, what they denote and where each comes from"},
     {.name = "fc", .valueName = "N", .help = "function code of --address: 1-6, 15, 16"},
     {.name = "address",
         .valueName = "A",
         .help = "0-based address from a device manual, decimal or 0x hexadecimal"},
     }
};
constexpr auto translateOptions = withListOptions(translateOwnOptions);

// These words are part of the JSON output, as status and, on failure, again as reason, so changing
// one changes what scripts read. The return after the switch serves a value outside the
// enumerators.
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

// A text already in the driver's notation counts as a success, so it does not affect the exit
// status.
bool succeeded(const Translation &t) {
    return t.status == TranslationStatus::Native || t.status == TranslationStatus::Translated;
}

// Goes through all the texts even after a failure, and the exit status tells whether every one
// succeeded. With JSON, failures go to standard output as objects, one for each text; otherwise
// they go to standard error, which leaves only translations on standard output.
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

// The translation of a cell: the driver's address in the place of the text and the blanks around
// it, in quotes when the cell was quoted.
std::string rewrittenCell(const FieldSpan &span, const std::string &result) {
    return span.quoted ? "\"" + result + "\"" : result;
}

// Collects the output in the encoding of the list that was read and writes it in blocks. Nothing
// is flushed on destruction, so translateFile must call flush() on each way out once it has made
// one. The Io is held by reference and must outlive the object.
class Rewriter {
public:
    Rewriter(const Io &io, TextEncoding encoding) : io_(io), encoding_(encoding) {
        // The byte-order mark goes into the buffer before any text, so it comes first in the
        // output. A list in another encoding starts without one.
        if (encoding == TextEncoding::Utf8Bom) {
            out_ = "\xEF\xBB\xBF";
        } else if (encoding == TextEncoding::Utf16Le) {
            out_ = "\xFF\xFE";
        } else if (encoding == TextEncoding::Utf16Be) {
            out_ = "\xFE\xFF";
        }
    }
    void write(std::string_view text) {
        // Text comes in as bytes and is converted only for a UTF-16 list, with the flag choosing
        // big-endian order. Otherwise the bytes pass through unchanged.
        if (encoding_ == TextEncoding::Utf16Le || encoding_ == TextEncoding::Utf16Be) {
            appendUtf16(out_, text, encoding_ == TextEncoding::Utf16Be);
        } else {
            out_ += text;
        }
        // Writing out at 65536 bytes keeps the buffer small however long the list is.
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

// Copies the list to standard output record by record and replaces only the address cells that
// translate. A row that fails is copied as it was and reported, and the rest of the list is still
// handled; the exit status then tells of the failure.
int translateFile(const Arguments &arguments, const Io &io) {
    ListOptions options;
    if (auto problem = readListOptions(arguments, options)) {
        return usageError(io, "translate", *problem);
    }
    // This has to be read before options is moved into the reader on the next line.
    const NotationChoice from = options.from.value_or(NotationChoice{});
    TagListReader reader(std::move(options));
    reader.keepOtherRecords();
    // Opening comes before the switch to binary output, so a list that cannot be opened is
    // reported in the ordinary way.
    if (!reader.open(arguments.positional[0])) {
        return listFault("translate", reader, io);
    }
    // Once the list is being written, standard output is the list: under --json too, what goes
    // wrong from then on is said in text on standard error.
    useBinaryOutput();
    Rewriter out(io, reader.encoding());
    bool allTranslated = true;
    // Reports a problem by list name and line, and marks the run as rejected. It does not stop the
    // loop; the caller decides what is written for the row.
    const auto fail = [&](std::size_t line, std::string_view message) {
        allTranslated = false;
        writeLine(io.err, "rtuaddr: " + reader.shownName() + ":" + std::to_string(line) + ": " + terminalText(message));
    };
    TagRow row;
    bool writing = false;
    while (reader.next(row)) {
        const Record &record = *row.record;
        // A record that is too long cannot be copied whole, so the run ends here rather than
        // continue with a gap in the list. The rows before it are flushed first, which puts them
        // out ahead of the message.
        if (row.kind == RowKind::Unreadable && row.reason == "record-too-long") {
            out.flush();
            fail(row.line, row.message + ": translate stops here");
            return exitUsage;
        }
        // From here on a record goes to the output, which decides below how a later reader fault
        // is reported.
        writing = true;
        // Rows that are not tags are copied as they stand. An unreadable one is copied as well,
        // but it is also reported and makes the exit status a rejection.
        if (row.kind != RowKind::Tag) {
            if (row.kind == RowKind::Unreadable) {
                fail(row.line, row.message);
            }
            out.write(record.raw);
            out.write(record.lineEnd);
            continue;
        }
        const std::string_view cell = row.address();
        // The notation is settled for each row from its function code cell and --from together, so
        // two rows of one list may be read differently.
        const RowNotation notation = rowNotation(row.cell(ColumnRole::FunctionCode), from);
        // Without a choice of notation the text is not translated, and a default Translation fills
        // the place. The problem is therefore tested before the status.
        const Translation t = notation.choice ? translateAddress(cell, *notation.choice) : Translation{};
        if (!notation.problem.empty()) {
            fail(row.line, notation.problem);
            out.write(record.raw);
        } else if (t.status == TranslationStatus::Translated) {
            // The span covers the cell with its quotes, which is why rewrittenCell puts them back.
            // In the record Pump,"40001",INT it runs from 5 up to 12, so Pump, and ,INT are
            // written from the raw text on either side of the result.
            const FieldSpan &span = row.addressSpan;
            out.write(std::string_view(record.raw).substr(0, span.begin));
            out.write(rewrittenCell(span, t.result));
            out.write(std::string_view(record.raw).substr(span.end));
        } else {
            // A native address needs no change and a blank cell has nothing to translate, so
            // neither is reported. Any other status is a failure, and the row keeps its text.
            if (t.status != TranslationStatus::Native && !trimBlanks(cell).empty()) {
                fail(row.line, t.message);
            }
            out.write(record.raw);
        }
        // The line end is written separately from the record in every case, so a list with mixed
        // line ends keeps them.
        out.write(record.lineEnd);
    }
    out.flush();
    // The loop ends both at the end of the list and on a reader fault, so the two are told apart
    // here, after the rows already handled have been flushed.
    if (reader.fault()) {
        Io listWritten = io;
        // The JSON setting survives only while no record has been written; after that an object
        // would land in the middle of the list.
        listWritten.json = io.json && !writing;
        return listFault("translate", reader, listWritten);
    }
    return allTranslated ? exitAccepted : exitRejected;
}

// One argument is a tag list, not an address text, when it is "-" or when read and plan take it
// for one: it names a file that exists, or it ends in .csv or .txt.
bool isFile(const std::string &argument) {
    return argument == "-" || looksLikeTagList(argument);
}

// Prints the whole table, as one object per notation under JSON and as three lines otherwise. It
// has no failure of its own.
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

// Chooses one of four modes, and the order of the tests sets which wins: --notations ignores
// everything else, then come --fc with --address, a file, and finally plain texts.
int runTranslate(const Arguments &arguments, const Io &io) {
    if (arguments.has("notations")) {
        return listNotations(io, arguments.has("json"));
    }
    // Without --from the default choice is passed on. A given name is checked here for every mode
    // below, although translateFile takes its own value from the list options.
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
        // One of the pair without the other is refused, and so is the pair together with texts, as
        // there would be two sources of input.
        if (!code || !address || !arguments.positional.empty()) {
            return usageError(io, "translate", "translate: --fc N and --address A go together, without texts");
        }
        // The pair is joined into the notation a user could have typed, so --fc 3 --address 256
        // becomes FC3:256 and takes the same path as a text.
        return translateTexts({"FC" + std::string(*code) + ":" + std::string(*address)}, from, io, json);
    }
    if (arguments.positional.empty()) {
        return usageError(io, "translate", "translate: missing arguments (usage: rtuaddr translate TEXT... or FILE)");
    }
    // --column means a file even when the argument does not look like one. Without it only a
    // single argument can be a file; two or more are all read as texts.
    if (arguments.has("column") || (arguments.positional.size() == 1 && isFile(arguments.positional[0]))) {
        // Only --column can lead here with another count, since the other condition already asks
        // for exactly one argument.
        if (arguments.positional.size() != 1) {
            return usageError(io, "translate", "translate: --column rewrites one FILE");
        }
        return translateFile(arguments, io);
    }
    return translateTexts(arguments.positional, from, io, json);
}

} // namespace

// The minimum of 0 arguments is needed because --notations and the --fc pair take none;
// runTranslate itself reports missing arguments in the other modes.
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
    .json = "one object per text: status, result and form, or the message",
    .options = translateOptions,
    .minPositional = 0,
    .maxPositional = std::numeric_limits<std::size_t>::max(), // as many texts as the command line holds
    .run = runTranslate,
};

} // namespace rtuaddr::cli
