// Records of a tag list, one at a time: a plain list has one record a line; a CSV record may
// span lines inside a double-quoted field.  The quote state is carried from byte to byte, so a
// record is scanned once however its quotes fall, and no record is kept beyond maxRecordBytes:
// a longer one is handed over cut, marked too long, and ends at the end of the line on which it
// passed the limit (a quote that never closes cannot swallow the rest of the list).
#pragma once

#include "taglist/text_input.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::taglist {

// The longest record the reader keeps, in bytes of UTF-8 (without its line end).
inline constexpr std::size_t maxRecordBytes = std::size_t{1} << 16;

enum class RecordKind : unsigned char { Data, Comment, Blank };

struct Record {
    RecordKind kind = RecordKind::Blank;
    std::size_t line = 0; // the line it begins on, from 1
    // Its bytes without the line end; cut at maxRecordBytes when tooLong.  A view into the block
    // read when the record lies in it and has no quote, else into buffer; valid until the next
    // record is read.
    std::string_view raw;
    std::string buffer;
    std::string_view lineEnd; // "\n", "\r\n", or empty at the end of the input
    bool tooLong = false;
    bool openQuote = false; // the input ended inside a quoted field

    Record() = default;
    // A copy holds its own bytes, wherever the record it copies viewed them.
    Record(const Record &other)
        : kind(other.kind), line(other.line), buffer(other.raw), lineEnd(other.lineEnd), tooLong(other.tooLong),
          openQuote(other.openQuote) {
        raw = buffer;
    }
    Record &operator=(const Record &other) {
        if (this != &other) {
            Record copy(other);
            kind = copy.kind;
            line = copy.line;
            buffer = copy.buffer;
            raw = buffer;
            lineEnd = copy.lineEnd;
            tooLong = copy.tooLong;
            openQuote = copy.openQuote;
        }
        return *this;
    }
    // A move keeps the view: into the block, or into the buffer it takes over.
    Record(Record &&other) noexcept { *this = std::move(other); }
    Record &operator=(Record &&other) noexcept {
        if (this != &other) {
            const bool own = !other.buffer.empty() && other.raw.data() == other.buffer.data();
            kind = other.kind;
            line = other.line;
            buffer = std::move(other.buffer);
            raw = own ? std::string_view(buffer) : other.raw;
            lineEnd = other.lineEnd;
            tooLong = other.tooLong;
            openQuote = other.openQuote;
        }
        return *this;
    }
    ~Record() = default;
};

// How quotes are read: not at all (a plain list), as in a CSV header (one line, a field may
// begin after any of the delimiters ",", ";" and tab), or as in a CSV of a known delimiter.
enum class Quoting : unsigned char { None, HeaderLine, Csv };

class RecordReader {
public:
    explicit RecordReader(TextInput &input) : input_(input) {}
    void setQuoting(Quoting quoting, char delimiter = ',') {
        quoting_ = quoting;
        delimiter_ = delimiter;
    }
    [[nodiscard]] char delimiter() const { return delimiter_; }
    // The next record into record; false at the end of the input.
    bool next(Record &record);

private:
    [[nodiscard]] bool isDelimiter(char c) const;
    // A whole line of the current block without a quote, as a view; false when it is not one.
    bool nextLine(Record &record);
    // A record read byte by byte into its buffer: one with quotes, or across blocks.
    bool readRecord(Record &record);

    TextInput &input_;
    Quoting quoting_ = Quoting::HeaderLine;
    char delimiter_ = ',';
    std::string_view block_;
    std::size_t position_ = 0;
    std::size_t line_ = 1;
    bool ended_ = false;
};

// A field of a record: where it stands in the raw record (delimiters excluded) and whether it
// begins with a quote.
struct FieldSpan {
    std::size_t begin;
    std::size_t end;
    bool quoted;
    bool closed = true; // a quoted field's closing quote was found
};

// Splits a CSV record at the delimiter outside quotes into spans, replacing the vector's content.
// A field that begins with a double quote is quoted: delimiters inside it belong to it, ""
// stands for one quote, and text after the closing quote is kept.  Inline: the reader calls it
// for every record of a CSV.
inline void splitFields(std::string_view raw, char delimiter, std::vector<FieldSpan> &spans) {
    spans.clear();
    std::size_t i = 0;
    for (;;) {
        // The span is filled where it stands in the vector, member by member.
        FieldSpan &span = spans.emplace_back(FieldSpan{.begin = i, .end = i, .quoted = false, .closed = true});
        if (i < raw.size() && raw[i] == '"') {
            span.quoted = true;
            span.closed = false;
            ++i;
            while (i < raw.size()) {
                if (raw[i] == '"') {
                    if (i + 1 < raw.size() && raw[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    span.closed = true;
                    break;
                }
                ++i;
            }
        }
        if (i < raw.size()) {
            const void *next = std::memchr(raw.data() + i, delimiter, raw.size() - i);
            i = next == nullptr ? raw.size() : static_cast<std::size_t>(static_cast<const char *>(next) - raw.data());
        }
        span.end = i;
        if (i >= raw.size()) {
            return;
        }
        ++i;
    }
}

// The value of a field: its quotes removed and "" read as one quote.
[[nodiscard]] std::string fieldValue(std::string_view raw, const FieldSpan &span);

// The delimiter of a CSV header: the most frequent of ",", ";" and tab outside quotes (a tie
// goes to the comma, then the semicolon); '\0' when the line has none of them.
[[nodiscard]] char detectDelimiter(std::string_view header);

} // namespace rtuaddr::taglist
