/*
 * Reads a plain or CSV tag list one row at a time and works out how a row's address text is to be
 * understood. open() must succeed before next() yields anything. next() pulls records and skips
 * those without a tag unless asked to keep them; on the first data line readHeader() settles
 * whether the list is plain or CSV, and findColumns() where its columns are. That decision holds
 * for the rest of the list. Cells are views into the record or into the reader's buffers. The free
 * functions at the end need no reader: they interpret cell and address texts.
 */
#include "taglist/tag_rows.h"
#include "ground/file_errors.h"

#include "ground/address_parts.h"
#include "messages/messages.h"
#include "taglist/csv.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace rtuaddr::taglist {

using namespace rtuaddr::ground;
using namespace rtuaddr::messages;
using namespace rtuaddr::notation;

namespace {

// Excel's "sep=;" first line: the delimiter of the rest of the file.
std::optional<char> sepLineDelimiter(std::string_view raw) {
    // Just five characters match: "sep=;" gives ';', while "sep=;;" is left to be read as data.
    if (raw.size() == 5 && (raw[0] == 's' || raw[0] == 'S') && (raw[1] == 'e' || raw[1] == 'E') &&
        (raw[2] == 'p' || raw[2] == 'P') && raw[3] == '=') {
        return raw[4];
    }
    return std::nullopt;
}

// A character that an empty row may begin with: a blank, a quote or a delimiter (before the
// header is known, any of them).
[[nodiscard]] bool isFiller(char c, char delimiter) {
    return c == ' ' || c == '\t' || c == '"' || (delimiter == '\0' ? c == ',' || c == ';' : c == delimiter);
}

// allFieldsEmpty for a record that begins with a filler.
bool fillersOnly(std::string_view raw, char delimiter) {
    std::vector<FieldSpan> spans;
    const bool anyDelimiter = delimiter == '\0';
    if (anyDelimiter) {
        for (const char c : raw) {
            // Before the header is known, a row such as ";;A1" fails here at 'A', while ";;;" goes
            // on to have its delimiter detected.
            if (c != ',' && c != ';' && c != '\t' && c != ' ' && c != '"') {
                return false;
            }
        }
        delimiter = detectDelimiter(raw);
        if (delimiter == '\0') {
            return false; // a blank line is the record reader's, and a lone quote is no row
        }
    }
    splitFields(raw, delimiter, spans);
    for (const FieldSpan &span : spans) {
        // A quoted field of blanks counts as empty, but a quote left open does not: that record
        // must stay data and not be skipped as an empty row.
        if (!trimBlanks(fieldValue(raw, span)).empty() || !span.closed) {
            return false;
        }
    }
    return true;
}

// A record of nothing but delimiters, blanks and empty quoted fields: the empty rows that
// spreadsheets export (",,,," or ";;;").  Before the header is known any of the delimiters counts.
// Most records begin with a character of a field: no split is needed to see they are not empty.
[[nodiscard]] inline bool allFieldsEmpty(std::string_view raw, char delimiter) {
    return !raw.empty() && isFiller(raw.front(), delimiter) && fillersOnly(raw, delimiter);
}

} // namespace

bool ListOptions::csvOptionGiven() const {
    if (delimiter) {
        return true;
    }
    for (const auto &column : columns) {
        if (column) {
            return true;
        }
    }
    return false;
}

TagListReader::TagListReader(ListOptions options) : options_(std::move(options)) {}
TagListReader::~TagListReader() = default;

bool TagListReader::open(const std::string &path) {
    path_ = path;
    // Standard input is used without being put in owned_, so the reader's destructor does not
    // close it.
    std::FILE *stream = stdin;
    if (path == "-") {
        shownName_ = "<stdin>";
        name_ = "<stdin>";
    } else {
        shownName_ = terminalText(path);
        name_ = path;
        // A directory is no tag list; say so the same way everywhere (Windows refuses to open one).
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            fault_ = ListFault{.reason = "cannot-read",
                               .message = std::string("cannot read: ") + std::strerror(EISDIR),
                               .system = true};
            return false;
        }
        // Cleared so that the errno read below cannot be left over from an earlier call, such as
        // the stat above.
        errno = 0;
        owned_.reset(std::fopen(path.c_str(), "rb"));
        if (!owned_) {
            fault_ = ListFault{.reason = "cannot-open",
                               .message = "cannot open: " + fileOpenReason(shownName_, errno),
                               .system = true};
            return false;
        }
        stream = owned_.get();
    }
    input_ = std::make_unique<TextInput>(stream);
    const InputVerdict verdict = input_->open();
    // A read error is asked for before the verdict, which was drawn from whatever bytes came in
    // before the error.
    if (input_->failed()) {
        fault_ = ListFault{.reason = "cannot-read",
                           .message = std::string("cannot read: ") + std::strerror(input_->errorNumber()),
                           .system = true};
        return false;
    }
    if (verdict != InputVerdict::Text) {
        fault_ = verdict == InputVerdict::Binary
                     ? ListFault{.reason = "binary-file", .message = notTextFileMessage(), .system = false}
                     : ListFault{.reason = "utf16-without-bom", .message = utf16WithoutBomMessage(), .system = false};
        return false;
    }
    reader_ = std::make_unique<RecordReader>(*input_);
    return true;
}

bool TagListReader::findColumns() {
    for (std::size_t role = 0; role < columnRoleCount; ++role) {
        const auto &given = options_.columns[role];
        // A column named in the options must exist, or the list is refused. A column looked for by
        // its role may be missing; only the address is required, below.
        if (given) {
            columns_[role] = findNamedColumn(names_, *given);
            if (!columns_[role]) {
                fault_ = ListFault{.reason = "no-column-named",
                                   .message = noColumnNamedMessage(*given, columnList(names_)),
                                   .system = false};
                return false;
            }
        } else {
            columns_[role] = findColumnByRole(names_, static_cast<ColumnRole>(role));
        }
    }
    const auto &address = columns_[roleIndex(ColumnRole::Address)];
    if (!address) {
        fault_ =
            ListFault{.reason = "no-address-column",
                      .message = noAddressColumnMessage(columnList(names_), columnSynonymList(ColumnRole::Address)),
                      .system = false};
        return false;
    }
    // A column found by its name that is the address column itself is no other column.
    for (std::size_t role = 1; role < columnRoleCount; ++role) {
        // Counting from 1 relies on Address being the first role. A column that the options name
        // is kept even if it is the address column.
        if (!options_.columns[role]) {
            columns_[role] = besideAddress(columns_[role], *address);
        }
    }
    for (std::size_t role = 0; role < columnRoleCount; ++role) {
        if (columns_[role]) {
            present_.emplace_back(role, *columns_[role]);
        }
    }
    return true;
}

bool TagListReader::readHeader(TagRow &row) {
    // Returns true when the line has been used up, as the header or by a fault, and false when the
    // list is plain and next() must still read the line as an address. decided_ is set first, so
    // this runs once for a list.
    decided_ = true;
    // A delimiter from the options wins over the one of a "sep=" line; either one makes the list
    // count as a CSV by request.
    const std::optional<char> delimiter = options_.delimiter ? options_.delimiter : sepLine_;
    const ListLayout layout = firstLineLayout(path_ == "-" ? std::string_view() : std::string_view(path_), record_.raw,
                                              options_.csvOptionGiven() || sepLine_.has_value(), delimiter);
    csv_ = layout.csv;
    if (!csv_) {
        reader_->setQuoting(Quoting::None);
        return false; // the line is the first address
    }
    // A line too long is a fault of the whole list only as the header of a CSV; in a plain list
    // next() reports it as an unreadable row.
    if (record_.tooLong) {
        fault_ =
            ListFault{.reason = "header-too-long", .message = headerTooLongMessage(maxRecordBytes), .system = false};
        return true;
    }
    names_ = layout.names;
    if (!findColumns()) {
        return true;
    }
    reader_->setQuoting(Quoting::Csv, layout.delimiter);
    row.kind = RowKind::Header;
    return true;
}

// Inlined in next(), which calls it for every row of a CSV.
[[gnu::always_inline]] inline void TagListReader::fillCells(TagRow &row) {
    splitFields(record_.raw, reader_->delimiter(), spans_);
    const std::size_t address = *columns_[roleIndex(ColumnRole::Address)];
    // Too few fields for the address make the row unreadable; too few for another column leave
    // only that cell absent. With the address at index 2, a record of two fields has 2 <= 2 and is
    // refused.
    if (spans_.size() <= address) {
        row.kind = RowKind::Unreadable;
        row.reason = "missing-field";
        row.message = missingColumnMessage(names_[address], spans_.size());
        return;
    }
    // Read once: the row's cells are written in between, which the compiler cannot tell apart.
    const std::string_view raw = record_.raw;
    const FieldSpan *const spans = spans_.data();
    const std::size_t fieldCount = spans_.size();
    for (const auto &[role, index] : present_) {
        if (index >= fieldCount) {
            continue;
        }
        const FieldSpan &span = spans[index];
        std::string_view value(raw.data() + span.begin, span.end - span.begin);
        if (span.quoted) {
            // The cell is a view, so the text without its quotes needs a string to live in. There
            // is one for each role because the row's cells must be valid together.
            quoted_[role] = fieldValue(raw, span);
            value = quoted_[role];
        }
        if (role == roleIndex(ColumnRole::Address)) {
            // The address is set before the trimming and the test for empty, so an empty address
            // is still a present cell.
            row.cells[role] = value;
            row.addressSpan = span;
            continue;
        }
        value = trimBlanks(value);
        if (!value.empty()) {
            row.cells[role] = value;
        }
    }
}

bool TagListReader::next(TagRow &row) {
    while (!fault_ && reader_ && reader_->next(record_)) {
        row.kind = RowKind::Other;
        row.line = record_.line;
        row.record = &record_;
        // Every cell absent again.  A row this reader filled last holds only the cells of the
        // list's columns and the address: only those are reset, as the row is for every record.
        if (&row == filledRow_) {
            for (const auto &present : present_) {
                row.cells[present.first].reset();
            }
            // present_ is empty for a plain list, so the address has to be reset on its own.
            row.cells[roleIndex(ColumnRole::Address)].reset();
        } else {
            row.cells.fill(std::nullopt);
            filledRow_ = &row;
        }
        row.reason = {};
        row.message.clear();
        // Before the header is known any of the delimiters counts; a plain list has no empty rows.
        const char delimiter = decided_ ? reader_->delimiter() : '\0';
        // A record too long is not passed over as an empty row; it goes on to be reported.
        const bool blankCsvRow = record_.kind == RecordKind::Data && !record_.tooLong && (!decided_ || csv_) &&
                                 allFieldsEmpty(record_.raw, delimiter);
        if (record_.kind != RecordKind::Data || blankCsvRow) {
            if (keepOther_) {
                return true;
            }
            continue;
        }
        // Only the first data line can be a "sep=" line, with at most comments and empty rows
        // before it. decided_ stays false, so the next data line is still judged as the header; a
        // second "sep=" line would be taken for that header.
        if (!decided_ && !sepLine_) {
            if (const auto sep = sepLineDelimiter(record_.raw)) {
                sepLine_ = *sep;
                if (keepOther_) {
                    return true;
                }
                continue;
            }
        }
        if (!decided_ && readHeader(row)) {
            // A header row is handed out even when other records are not kept; a fault found in
            // the header ends the list here.
            return !fault_;
        }
        // Tested before the open quote, so a record that is both too long and unclosed is reported
        // for its length.
        if (record_.tooLong) {
            const bool quoted = record_.raw.find('\n') != std::string::npos;
            row.kind = RowKind::Unreadable;
            row.reason = "record-too-long";
            row.message = recordTooLongMessage(quoted, maxRecordBytes);
            return true;
        }
        if (record_.openQuote) {
            row.kind = RowKind::Unreadable;
            row.reason = "unclosed-quote";
            row.message = unclosedQuoteMessage();
            return true;
        }
        row.kind = RowKind::Tag;
        if (!csv_) {
            row.cells[roleIndex(ColumnRole::Address)] = std::string_view(record_.raw);
            row.addressSpan = FieldSpan{.begin = 0, .end = record_.raw.size(), .quoted = false};
            return true;
        }
        fillCells(row);
        return true;
    }
    // The loop ends in the same way at the end of the list and when reading fails, so the input is
    // asked which it was.
    if (!fault_ && input_ && input_->failed()) {
        fault_ = ListFault{.reason = "cannot-read",
                           .message = std::string("cannot read: ") + std::strerror(input_->errorNumber()),
                           .system = true};
    }
    return false;
}

RowNotation rowNotation(std::optional<std::string_view> functionCodeCell, std::optional<NotationChoice> from) {
    if (!functionCodeCell) {
        return {.choice = from, .problem = {}};
    }
    // "3", "03", "0x03", "FC3", "FC 03": a function code, as device manuals write it.
    std::string_view code = trimBlanks(*functionCodeCell);
    // For "FC 03" the prefix goes, then the blank after it, and "03" is read as 3, which makes the
    // name "fc3". "0x10" loses its prefix below and is read in base 16, which makes "fc16".
    if (code.size() >= 2 && (code[0] == 'F' || code[0] == 'f') && (code[1] == 'C' || code[1] == 'c')) {
        code = trimBlanks(code.substr(2));
    }
    int base = 10;
    if (code.size() > 2 && code[0] == '0' && (code[1] == 'x' || code[1] == 'X')) {
        code.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value, base);
    std::optional<NotationChoice> choice;
    // The number must use up the whole text, so "3a" is refused, as are "300" and an empty cell.
    if (!code.empty() && error == std::errc() && end == code.data() + code.size() && value <= 255) {
        choice = parseNotationName("fc" + std::to_string(value));
    }
    // A bad cell is a problem even when from is given; from stands in only for an absent cell.
    if (!choice) {
        return {.choice = std::nullopt, .problem = invalidFunctionCodeMessage(*functionCodeCell)};
    }
    return {.choice = choice, .problem = {}};
}

RowAddress rowAddress(std::string_view cell, std::optional<std::string_view> functionCodeCell,
                      std::optional<NotationChoice> from) {
    RowAddress address;
    address.cell = cell;
    const RowNotation notation = rowNotation(functionCodeCell, from);
    if (!notation.problem.empty()) {
        address.reason = "invalid-function-code";
        address.problem = notation.problem;
        return address;
    }
    if (!notation.choice) {
        return address;
    }
    Translation t = translateAddress(cell, *notation.choice);
    if (t.status == TranslationStatus::Translated) {
        address.translation = std::move(t.result);
        address.translated = true;
        return address;
    }
    // A text in the driver's notation that it refuses is judged as written, with the driver's reason.
    if (t.form != nativeForm &&
        (t.status == TranslationStatus::NoEquivalent || t.status == TranslationStatus::Ambiguous)) {
        // Any other refusal leaves reason and problem empty, and text() then gives the cell as
        // written.
        address.reason = t.status == TranslationStatus::Ambiguous ? "ambiguous-notation" : "no-equivalent";
        address.problem = std::move(t.message);
    }
    return address;
}

std::optional<std::uint8_t> byteCell(std::string_view cell) {
    unsigned value = 0;
    // Blanks are not trimmed here. "255" passes, "256" fails the range test, and a number too big
    // for unsigned fails by error.
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (cell.empty() || error != std::errc() || end != cell.data() + cell.size() || value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

namespace {

std::optional<std::uint32_t> wholeNumber(std::string_view text) {
    text = trimBlanks(text);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The limit is that of 32 bits, not 255: "300" is returned as 300, while "4294967296"
    // overflows and gives nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::uint32_t> addressStation(std::string_view address) {
    const AddressParts parts = addressParts(address);
    // A station that is named but is no number looks the same to the caller as none at all.
    return parts.hasStation ? wholeNumber(parts.station) : std::nullopt;
}

std::optional<std::uint32_t> addressLink(std::string_view address) {
    const AddressParts parts = addressParts(address);
    return parts.hasLink ? wholeNumber(parts.link) : std::nullopt;
}

} // namespace rtuaddr::taglist
