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
    if (first < line.size()) {
        record.kind = line[first] == '#' ? RecordKind::Comment : RecordKind::Data;
    }
    return true;
}

bool RecordReader::next(Record &record) {
    record.raw = {};
    record.buffer.clear();
    record.kind = RecordKind::Blank;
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
    record.raw = record.buffer;
    return read;
}

bool RecordReader::nextBlock() {
    block_ = input_.next();
    position_ = 0;
    ended_ = block_.empty();
    return !ended_;
}

void RecordReader::endOfInput(Record &record, const RecordScan &scan) {
    std::string &raw = record.buffer;
    record.openQuote = scan.inQuote && !scan.quotePending && !record.tooLong;
    // The line break that the open quote carried into the record ends it: it is the record's
    // line end, so that raw and lineEnd still hold every byte read.
    if (record.openQuote && raw.ends_with('\n')) {
        raw.pop_back();
        record.lineEnd = "\n";
        if (raw.ends_with('\r')) {
            raw.pop_back();
            record.lineEnd = "\r\n";
        }
    }
}

[[gnu::always_inline]] inline bool RecordReader::lineBreakEnds(Record &record, const RecordScan &scan) {
    std::string &raw = record.buffer;
    const bool carried =
        scan.inQuote && !scan.quotePending && !record.tooLong && quoting_ == Quoting::Csv && !scan.comment;
    if (carried && raw.size() < maxRecordBytes) {
        raw += '\n';
        return false;
    }
    // A quote still open at the limit: the record ends with this line.
    record.tooLong = record.tooLong || carried;
    record.lineEnd = "\n";
    if (!carried && !record.tooLong && !raw.empty() && raw.back() == '\r') {
        raw.pop_back();
        record.lineEnd = "\r\n";
    }
    return true;
}

[[gnu::always_inline]] inline void RecordReader::scanByte(RecordScan &scan, char c) const {
    if (!scan.content && c != ' ' && c != '\t' && c != '\r') {
        scan.content = true;
        scan.comment = c == '#';
    }
    if (scan.comment || quoting_ == Quoting::None) {
        return;
    }
    if (scan.inQuote) {
        if (scan.quotePending) {
            scan.quotePending = false;
            if (c == '"') {
                return; // "" inside a quoted field
            }
            scan.inQuote = false;
        } else {
            scan.quotePending = c == '"';
            return;
        }
    }
    if (scan.fieldStart && c == '"') {
        scan.inQuote = true;
        scan.fieldStart = false;
        return;
    }
    scan.fieldStart = isDelimiter(c);
}

bool RecordReader::readRecord(Record &record) {
    std::string &raw = record.buffer;
    RecordScan scan;
    bool any = false; // the record has at least one byte or line end
    for (;;) {
        if (position_ >= block_.size() && !nextBlock()) {
            endOfInput(record, scan);
            break;
        }
        const char c = block_[position_++];
        any = true;
        if (c == '\n') {
            ++line_;
            if (lineBreakEnds(record, scan)) {
                break;
            }
            continue;
        }
        if (record.tooLong) {
            continue; // the rest of the line of an over-long record
        }
        if (raw.size() >= maxRecordBytes) {
            record.tooLong = true;
            continue;
        }
        raw += c;
        scanByte(scan, c);
    }
    if (!any) {
        return false;
    }
    if (scan.comment) {
        record.kind = RecordKind::Comment;
    } else if (scan.content) {
        record.kind = RecordKind::Data;
    }
    return true;
}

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
    return value;
}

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
        if (counts[k] > counts[best]) {
            best = k;
        }
    }
    return counts[best] == 0 ? '\0' : candidates[best];
}

} // namespace rtuaddr::taglist
