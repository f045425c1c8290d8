/*
 * Cuts the blocks of input_ into records and reads the quotes in their fields. next first tries
 * nextLine, which hands out a view of a whole line without copying, and falls back on readRecord,
 * which gathers bytes in the buffer across blocks and, for Csv, across lines. Both continue from
 * block_, position_ and line_, so nextLine must leave these untouched when it declines. fieldValue
 * and detectDelimiter work on text already read and keep no state.
 */
#include "taglist/record_reader.h"

#include <array>
#include <cstring>

namespace rtuaddr::taglist {

bool RecordReader::isDelimiter(char c) const {
    if (quoting_ == Quoting::HeaderLine) {
        return c == ',' || c == ';' || c == '\t';
    }
    return c == delimiter_;
}

bool RecordReader::nextLine(Record &record) {
    if (position_ >= block_.size()) {
        return false;
    }
    const char *begin = block_.data() + position_;
    const std::size_t left = block_.size() - position_;
    const auto *end = static_cast<const char *>(std::memchr(begin, '\n', left));
    if (end == nullptr) {
        return false; // the line goes on in the next block
    }
    std::string_view line(begin, static_cast<std::size_t>(end - begin));
    // Long lines and possible quoted fields are left to readRecord. Nothing has been consumed yet,
    // so it starts at the same byte.
    if (line.size() > maxRecordBytes ||
        (quoting_ != Quoting::None && std::memchr(line.data(), '"', line.size()) != nullptr)) {
        return false;
    }
    position_ += line.size() + 1;
    ++line_;
    record.lineEnd = "\n";
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
        record.lineEnd = "\r\n";
    }
    record.raw = line;
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t' || line[first] == '\r')) {
        ++first;
    }
    // A line of blanks alone keeps the kind Blank that next has set.
    if (first < line.size()) {
        record.kind = line[first] == '#' ? RecordKind::Comment : RecordKind::Data;
    }
    return true;
}

bool RecordReader::next(Record &record) {
    record.raw = {};
    record.buffer.clear();
    record.kind = RecordKind::Blank;
    // Taken before reading, which moves line_ on: a record over three lines reports its first.
    record.line = line_;
    record.lineEnd = {};
    record.tooLong = false;
    record.openQuote = false;
    if (ended_) {
        return false;
    }
    if (nextLine(record)) {
        return true;
    }
    const bool read = readRecord(record);
    // Set only now, because the buffer may move while readRecord appends to it.
    record.raw = record.buffer;
    return read;
}

bool RecordReader::readRecord(Record &record) {
    std::string &raw = record.buffer;
    bool content = false; // a byte other than a blank has been seen
    bool comment = false; // the record is a comment line
    bool inQuote = false;
    bool quotePending = false; // a quote inside a quoted field: closing, or the first of ""
    bool fieldStart = true;
    bool any = false; // the record has at least one byte or line end
    for (;;) {
        if (position_ >= block_.size()) {
            block_ = input_.next();
            position_ = 0;
            if (block_.empty()) {
                ended_ = true;
                // A pending quote at the end of the input was the closing one: "ab" is complete,
                // while "ab without its last quote is open.
                record.openQuote = inQuote && !quotePending && !record.tooLong;
                // The line break that the open quote carried into the record ends it: it is the
                // record's line end, so that raw and lineEnd still hold every byte read.
                if (record.openQuote && raw.ends_with('\n')) {
                    raw.pop_back();
                    record.lineEnd = "\n";
                    if (raw.ends_with('\r')) {
                        raw.pop_back();
                        record.lineEnd = "\r\n";
                    }
                }
                break;
            }
        }
        const char c = block_[position_++];
        any = true;
        if (c == '\n') {
            ++line_;
            // Only a quoted field still open in a Csv record takes the line break in as content; a
            // pending quote has just closed its field.
            const bool carried = inQuote && !quotePending && !record.tooLong && quoting_ == Quoting::Csv && !comment;
            if (carried && raw.size() < maxRecordBytes) {
                raw += '\n';
                continue;
            }
            // A quote still open at the limit: the record ends with this line.
            record.tooLong = record.tooLong || carried;
            record.lineEnd = "\n";
            // A cut record keeps its last byte even if it is '\r', since that byte need not be the
            // one before this '\n'.
            if (!carried && !record.tooLong && !raw.empty() && raw.back() == '\r') {
                raw.pop_back();
                record.lineEnd = "\r\n";
            }
            break;
        }
        // The bytes are dropped, but the '\n' test above still runs and ends the record.
        if (record.tooLong) {
            continue; // the rest of the line of an over-long record
        }
        if (raw.size() >= maxRecordBytes) {
            record.tooLong = true;
            continue;
        }
        raw += c;
        if (!content && c != ' ' && c != '\t' && c != '\r') {
            content = true;
            comment = c == '#';
        }
        // Quotes in a comment mean nothing, so # 5" pipe does not draw the next line into the
        // record.
        if (comment || quoting_ == Quoting::None) {
            continue;
        }
        if (inQuote) {
            // In "a""b",c the quote after a is pending and the next one clears it, so the field
            // stays open; the quote after b is pending until the comma shows that it closed the
            // field. That comma then falls through to isDelimiter and starts a new field.
            if (quotePending) {
                quotePending = false;
                if (c == '"') {
                    continue; // "" inside a quoted field
                }
                inQuote = false;
            } else {
                quotePending = c == '"';
                continue;
            }
        }
        // A quote opens a field only as its very first byte; after a blank or any other character
        // it is plain text.
        if (fieldStart && c == '"') {
            inQuote = true;
            fieldStart = false;
            continue;
        }
        fieldStart = isDelimiter(c);
    }
    // Tells the end of the input from an empty line, which has read its '\n' and is a Blank
    // record.
    if (!any) {
        return false;
    }
    if (comment) {
        record.kind = RecordKind::Comment;
    } else if (content) {
        record.kind = RecordKind::Data;
    }
    return true;
}

// span must come from splitting this same raw. The value of "a""b"c is a"bc: the doubled quote
// gives one, and the c after the closing quote is kept.
std::string fieldValue(std::string_view raw, const FieldSpan &span) {
    const std::string_view text = raw.substr(span.begin, span.end - span.begin);
    if (!span.quoted) {
        return std::string(text);
    }
    std::string value;
    value.reserve(text.size());
    std::size_t i = 1;
    while (i < text.size()) {
        if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
                value += '"';
                i += 2;
                continue;
            }
            value.append(text.substr(i + 1)); // text after the closing quote
            return value;
        }
        value += text[i];
        ++i;
    }
    // Reached when no closing quote was found: the value is everything after the opening one.
    return value;
}

// Counts delimiters outside quotes only: "a,b";c;d has no comma and two semicolons, so the result
// is ';'.
char detectDelimiter(std::string_view header) {
    constexpr std::array<char, 3> candidates{',', ';', '\t'};
    std::array<std::size_t, 3> counts{};
    bool inQuote = false;
    bool fieldStart = true;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const char c = header[i];
        if (inQuote) {
            if (c == '"') {
                if (i + 1 < header.size() && header[i + 1] == '"') {
                    ++i;
                } else {
                    inQuote = false;
                }
            }
            continue;
        }
        if (fieldStart && c == '"') {
            inQuote = true;
            fieldStart = false;
            continue;
        }
        fieldStart = false;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (c == candidates[k]) {
                ++counts[k];
                fieldStart = true;
            }
        }
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < candidates.size(); ++k) {
        // Strictly greater, so that a tie stays with the earlier candidate.
        if (counts[k] > counts[best]) {
            best = k;
        }
    }
    return counts[best] == 0 ? '\0' : candidates[best];
}

} // namespace rtuaddr::taglist
