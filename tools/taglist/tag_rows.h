// The one reader of a tag list.  A list is a plain list (one address a line) or a CSV with a
// header, in UTF-8 or UTF-16; it is read record by record into rows, each holding the cell of
// every column the list has (columns.h).  Every command that takes a list reads it here, with the
// same options, and judges a row's address text the same way (rowAddress).
#pragma once

#include "notation/notation.h"
#include "taglist/columns.h"
#include "taglist/record_reader.h"
#include "taglist/text_input.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rtuaddr::taglist {

[[nodiscard]] constexpr std::size_t roleIndex(ColumnRole role) noexcept {
    return static_cast<std::size_t>(role);
}

// How a list is to be read: the columns named on the command line (--column, --station-column,
// ...), the delimiter, and the notation of its addresses.
struct ListOptions {
    std::array<std::optional<std::string>, columnRoleCount> columns{};
    std::optional<char> delimiter;
    std::optional<notation::NotationChoice> from;

    // A column or a delimiter given: the list is a CSV whatever its first line.
    [[nodiscard]] bool csvOptionGiven() const;
};

// Why a list cannot be read at all, without the file name in front.
struct ListFault {
    std::string_view reason; // a stable identifier: "cannot-open", "no-address-column", ...
    std::string message;
    bool system = false; // the system's reason: the file cannot be opened or read
};

enum class RowKind : unsigned char {
    Tag,        // a row with an address cell
    Unreadable, // a record that holds no row: too long, a quote not closed, no address field
    Header,     // the header of a CSV: after it the columns are known
    Other,      // a comment, a blank line, Excel's "sep=" line: only when the reader is asked for them
};

struct TagRow {
    RowKind kind = RowKind::Other;
    std::size_t line = 0;           // the line the record begins on, from 1
    const Record *record = nullptr; // the record, with its raw bytes and line end
    // The cell of each column the list has, quotes removed; the address as written, the other
    // cells without blanks around them and absent when empty.  Valid until the next row.
    std::array<std::optional<std::string_view>, columnRoleCount> cells{};
    FieldSpan addressSpan{.begin = 0, .end = 0, .quoted = false}; // where the address stands in the record
    std::string_view reason; // of an unreadable row: "record-too-long", "unclosed-quote", "missing-field"
    std::string message;

    [[nodiscard]] std::optional<std::string_view> cell(ColumnRole role) const { return cells[roleIndex(role)]; }
    [[nodiscard]] std::string_view address() const { return cells[roleIndex(ColumnRole::Address)].value_or(""); }
};

class TagListReader {
public:
    explicit TagListReader(ListOptions options);
    ~TagListReader();
    TagListReader(const TagListReader &) = delete;
    TagListReader &operator=(const TagListReader &) = delete;

    // Opens path ("-" is standard input) and judges its first block; false with fault() set.
    [[nodiscard]] bool open(const std::string &path);
    // Rows of kind Other are handed over too (translate writes every record back).
    void keepOtherRecords() { keepOther_ = true; }
    // The next row; false at the end of the list, or when a fault stops it (fault() set).
    [[nodiscard]] bool next(TagRow &row);

    [[nodiscard]] const std::optional<ListFault> &fault() const { return fault_; }
    [[nodiscard]] bool csv() const { return csv_; }
    [[nodiscard]] char delimiter() const { return reader_ ? reader_->delimiter() : ','; }
    [[nodiscard]] const std::vector<std::string> &columnNames() const { return names_; }
    [[nodiscard]] std::optional<std::size_t> column(ColumnRole role) const { return columns_[roleIndex(role)]; }
    [[nodiscard]] TextEncoding encoding() const { return input_ ? input_->encoding() : TextEncoding::Utf8; }
    [[nodiscard]] const std::string &shownName() const { return shownName_; } // escaped for a terminal
    [[nodiscard]] const std::string &name() const { return name_; }           // as given; "<stdin>"
    [[nodiscard]] const ListOptions &options() const { return options_; }

private:
    bool readHeader(TagRow &row);
    bool findColumns();
    void fillCells(TagRow &row);

    ListOptions options_;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> owned_{nullptr, std::fclose};
    std::unique_ptr<TextInput> input_;
    std::unique_ptr<RecordReader> reader_;
    Record record_;
    std::optional<ListFault> fault_;
    std::string path_;
    std::string shownName_;
    std::string name_;
    bool keepOther_ = false;
    bool decided_ = false; // the first data line has said what the list is
    bool csv_ = false;
    std::optional<char> sepLine_; // the delimiter of Excel's "sep=X" first line
    std::vector<std::string> names_;
    std::array<std::optional<std::size_t>, columnRoleCount> columns_{};
    std::vector<std::pair<std::size_t, std::size_t>> present_; // the roles the list has, with their columns
    const TagRow *filledRow_ = nullptr;                        // the row next() filled last
    std::vector<FieldSpan> spans_;
    std::array<std::string, columnRoleCount> quoted_; // the values of quoted cells
};

// The address a row names, judged once for every command: the cell read in the notation of the
// row's function-code column (its 0-based form), else of --from, else as written.  A text in
// another notation is translated without the blanks around it; a text that the notation reads
// but that has no translation (no equivalent, or more than one reading) is a problem, with the
// reason lint names it by.  Any other text is judged as written, by the driver's rules.
struct RowAddress {
    std::string_view cell;   // the text as written
    std::string translation; // the driver's address, when translated
    bool translated = false;
    std::string_view reason; // of a problem: "ambiguous-notation", "no-equivalent", "invalid-function-code"
    std::string problem;

    // The address to judge: the translation, or the text as written.
    [[nodiscard]] std::string_view text() const { return translated ? std::string_view(translation) : cell; }
};

// The notation a row is read in: its function-code cell, else from; empty for as written.  A
// cell that is no function code of a data area gives a problem.
struct RowNotation {
    std::optional<notation::NotationChoice> choice;
    std::string problem;
};
[[nodiscard]] RowNotation rowNotation(std::optional<std::string_view> functionCodeCell,
                                      std::optional<notation::NotationChoice> from);

[[nodiscard]] RowAddress rowAddress(std::string_view cell, std::optional<std::string_view> functionCodeCell,
                                    std::optional<notation::NotationChoice> from);

// A station or link cell: a whole number 0 to 255; empty when it is not one.
[[nodiscard]] std::optional<std::uint8_t> byteCell(std::string_view cell);

// The station ("2@W40001") or link ("1#2@W40001") that an address text names itself; empty when
// it names none, or not as a number.
[[nodiscard]] std::optional<std::uint32_t> addressStation(std::string_view address);
[[nodiscard]] std::optional<std::uint32_t> addressLink(std::string_view address);

} // namespace rtuaddr::taglist
