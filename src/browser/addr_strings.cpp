#include "browser/addr_strings.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace rtuaddr {

namespace {

constexpr std::size_t maxPieceLength = fieldTextCapacity - 1;

// A field format, read once per fill rather than once per piece.
enum class FormatKind : std::uint8_t {
    Decimal, // literal text, one "%[0][width]d", literal text: written digit by digit
    General, // one other integer conversion printf can take an int for: formatted by snprintf
    Invalid, // anything else: written as the empty text
};

struct PieceFormat {
    FormatKind kind;
    std::string_view prefix;                     // Decimal: literal text before the conversion
    std::string_view suffix;                     // Decimal: literal text after it
    bool zeroPad;                                // Decimal: "0" flag
    std::size_t width;                           // Decimal: minimum width, sign included
    std::array<char, fieldTextCapacity> general; // General: the format, NUL-terminated
};

[[nodiscard]] constexpr bool isFlag(char c) noexcept {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

[[nodiscard]] constexpr bool isIntegerConversion(char c) noexcept {
    return c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' || c == 'X';
}

// True when format holds literal text, "%%" and at most one conversion of the form
// %[flags][width][.precision](d|i|u|o|x|X): the formats snprintf can be given one int for.
[[nodiscard]] constexpr bool takesOneInt(std::string_view format) noexcept {
    std::size_t conversions = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '%') {
            ++i;
            continue;
        }
        while (i < format.size() && isFlag(format[i])) {
            ++i;
        }
        while (i < format.size() && isDecimalDigit(format[i])) {
            ++i;
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && isDecimalDigit(format[i])) {
                ++i;
            }
        }
        if (i >= format.size() || !isIntegerConversion(format[i])) {
            return false;
        }
        ++i;
        ++conversions;
    }
    return conversions <= 1;
}

[[nodiscard]] PieceFormat readFormat(std::string_view format) noexcept {
    PieceFormat piece{
        .kind = FormatKind::Invalid, .prefix = {}, .suffix = {}, .zeroPad = false, .width = 0, .general = {}};
    const auto percent = format.find('%');
    if (percent != std::string_view::npos) {
        std::size_t i = percent + 1;
        const bool zeroPad = i < format.size() && format[i] == '0';
        i += zeroPad ? 1 : 0;
        std::size_t width = 0;
        const std::size_t widthStart = i;
        while (i < format.size() && isDecimalDigit(format[i]) && i - widthStart < 2) {
            width = width * 10 + static_cast<std::size_t>(format[i] - '0');
            ++i;
        }
        const bool widthEnds = i >= format.size() || !isDecimalDigit(format[i]);
        if (widthEnds && width <= maxPieceLength && i < format.size() && format[i] == 'd' &&
            format.find('%', i + 1) == std::string_view::npos) {
            piece.kind = FormatKind::Decimal;
            piece.prefix = slice(format, 0, percent);
            piece.suffix = slice(format, i + 1);
            piece.zeroPad = zeroPad;
            piece.width = width;
            return piece;
        }
    }
    if (format.size() < piece.general.size() && takesOneInt(format)) {
        piece.kind = FormatKind::General;
        std::copy(format.begin(), format.end(), piece.general.begin());
        piece.general[format.size()] = '\0';
    }
    return piece;
}

// Two-digit pairs "00".."99", so that a number is written two digits per division.
constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The two digits of value % 100.
[[nodiscard]] constexpr const char *pairOf(std::uint32_t value) noexcept {
    return digitPairs.data() + 2 * static_cast<std::size_t>(value % 100U);
}

[[nodiscard]] constexpr std::size_t decimalDigitCount(std::uint32_t value) noexcept {
    std::size_t count = 1;
    for (std::uint32_t bound = 10; value >= bound; bound *= 10) {
        ++count;
        if (count == 10) {
            break; // 10^10 does not fit in 32 bits; every larger value has ten digits
        }
    }
    return count;
}

// Writes "%[0][width]d" of value, read as printf's 32-bit int, at out without a NUL and
// returns the end.  out has room for the widest result (31 characters).
char *writeDecimal(const PieceFormat &format, std::uint32_t value, char *out) noexcept {
    const bool negative = static_cast<std::int32_t>(value) < 0;
    std::uint32_t magnitude = negative ? 0U - value : value;
    const std::size_t digitCount = decimalDigitCount(magnitude);
    const std::size_t body = digitCount + (negative ? 1 : 0);
    const std::size_t pad = format.width > body ? format.width - body : 0;
    char *at = out;
    if (!format.zeroPad) {
        at = std::fill_n(at, pad, ' ');
    }
    if (negative) {
        *at++ = '-';
    }
    if (format.zeroPad) {
        at = std::fill_n(at, pad, '0');
    }
    char *const end = at + digitCount;
    char *digit = end;
    while (magnitude >= 100) {
        digit -= 2;
        std::memcpy(digit, pairOf(magnitude), 2);
        magnitude /= 100U;
    }
    if (magnitude >= 10) {
        digit -= 2;
        std::memcpy(digit, pairOf(magnitude), 2);
    } else {
        *--digit = static_cast<char>('0' + magnitude);
    }
    return end;
}

// Formats one piece at out, NUL-terminated, at most 31 characters; returns its length.  out
// has room for fieldTextCapacity bytes.
std::size_t writePiece(const PieceFormat &format, std::uint32_t value, char *out) noexcept {
    switch (format.kind) {
    case FormatKind::Decimal: {
        if (format.prefix.empty() && format.suffix.empty()) {
            char *const end = writeDecimal(format, value, out);
            *end = '\0';
            return static_cast<std::size_t>(end - out);
        }
        // Literal text around the conversion: assemble, then cut at the working buffer's size.
        std::array<char, 3 * fieldTextCapacity> whole{};
        char *at = std::copy(format.prefix.begin(), format.prefix.end(), whole.data());
        at = writeDecimal(format, value, at);
        at = std::copy(format.suffix.begin(), format.suffix.end(), at);
        const std::size_t length = std::min(static_cast<std::size_t>(at - whole.data()), maxPieceLength);
        std::copy_n(whole.begin(), length, out);
        out[length] = '\0';
        return length;
    }
    case FormatKind::General: {
        // The format was checked to take exactly one int (or none); snprintf cuts at 31 characters.
        const int written = std::snprintf(out, fieldTextCapacity, format.general.data(), static_cast<int>(value));
        if (written < 0) {
            out[0] = '\0';
            return 0;
        }
        return std::min(static_cast<std::size_t>(written), maxPieceLength);
    }
    case FormatKind::Invalid:
        break;
    }
    out[0] = '\0';
    return 0;
}

// Copies exactly count bytes, as memcpy does, written inline for the short texts of the lists:
// never a byte past count, so nothing after the host's text is touched.
void copyExactly(char *out, const char *from, std::size_t count) noexcept {
    if (count >= 8 && count <= 16) {
        std::memcpy(out, from, 8);
        std::memcpy(out + count - 8, from + count - 8, 8);
    } else if (count >= 4 && count < 8) {
        std::memcpy(out, from, 4);
        std::memcpy(out + count - 4, from + count - 4, 4);
    } else {
        std::memcpy(out, from, count);
    }
}

// The combination text last written in full, kept so that the following texts are copied from
// it.  From one text to the next only field 1 moves (except at a carry into field 2), and field
// 1 is the last higher field written, just before field 0's piece.  While field 1 stays within
// the same hundred, a text differs from the kept one only in field 1's last two digits, which
// are patched into the copy: one full format per hundred texts instead of one per text.
struct ComboLine {
    std::size_t fieldCount;
    std::array<PieceFormat, fieldSlotCount> formats;
    std::array<std::uint32_t, fieldSlotCount> values; // the values the kept text was written with
    std::array<char, comboTextCapacity> text;         // NUL-terminated
    std::size_t length;
    std::size_t pairOffset; // where field 1's last two digits stand in text
    bool written;
    bool patchable; // field 1 is a bare "%[0][width]d" whose last two digits a patch may change
};

[[nodiscard]] ComboLine comboLine(const AddrTable &table) noexcept {
    ComboLine line{.fieldCount = realFieldCount(table),
                   .formats = {},
                   .values = {},
                   .text = {},
                   .length = 0,
                   .pairOffset = 0,
                   .written = false,
                   .patchable = false};
    for (std::size_t f = 0; f < line.fieldCount; ++f) {
        line.formats[f] = readFormat(table.fields[f].format);
    }
    return line;
}

constexpr std::uint32_t largestInt = 0x7FFFFFFFU;

// True when the piece of value in a bare "%[0][width]d" ends in the two digits of value % 100
// and, within one hundred, keeps its length and its characters before them: the value is a
// non-negative int, and either has two digits or more or is zero-padded to two places or more.
[[nodiscard]] constexpr bool endsInPatchableDigits(const PieceFormat &format, std::uint32_t value) noexcept {
    return value <= largestInt && (value >= 10 || (format.zeroPad && format.width >= 2));
}

enum class Reuse : std::uint8_t { Rewrite, Copy, Patch };

[[nodiscard]] Reuse reuseFor(const ComboLine &line, const ComboCursor &cursor) noexcept {
    if (!line.written) {
        return Reuse::Rewrite;
    }
    for (std::size_t f = 2; f < line.fieldCount; ++f) {
        if (line.values[f] != cursor.values[f]) {
            return Reuse::Rewrite;
        }
    }
    const std::uint32_t value = cursor.values[1];
    if (line.fieldCount < 2 || value == line.values[1]) {
        return Reuse::Copy;
    }
    if (line.patchable && value / 100 == line.values[1] / 100 && endsInPatchableDigits(line.formats[1], value)) {
        return Reuse::Patch;
    }
    return Reuse::Rewrite;
}

// Writes the kept text in full for cursor, highest field first.  Each field adds a separator
// and a piece of at most 31 characters, so six fields fit comboTextCapacity.
void rewriteLine(const AddrTable &table, ComboLine &line, const ComboCursor &cursor) noexcept {
    char *at = line.text.data();
    for (std::size_t f = line.fieldCount; f-- > 0;) {
        if (writesSeparator(table.fields[f])) {
            *at++ = separatorChar(table.fields[f]);
        }
        const std::uint32_t value = f == 0 ? 0 : cursor.values[f];
        at += writePiece(line.formats[f], value, at);
        line.values[f] = value;
        if (f == 1) {
            const PieceFormat &format = line.formats[1];
            line.patchable = format.kind == FormatKind::Decimal && format.prefix.empty() && format.suffix.empty() &&
                             endsInPatchableDigits(format, value);
            // A patchable piece has at least two characters, its last two digits.
            line.pairOffset = line.patchable ? static_cast<std::size_t>(at - line.text.data()) - 2 : 0;
        }
    }
    *at = '\0';
    line.length = static_cast<std::size_t>(at - line.text.data());
    line.written = true;
}

// Writes the combination text of cursor at out, NUL-terminated, and returns its length.  Writes
// exactly the text and its NUL: out may be a host buffer sized for just that.
std::size_t writeComboText(const AddrTable &table, ComboLine &line, const ComboCursor &cursor, char *out) noexcept {
    const Reuse reuse = reuseFor(line, cursor);
    if (reuse == Reuse::Rewrite) {
        rewriteLine(table, line, cursor);
    }
    copyExactly(out, line.text.data(), line.length + 1);
    if (reuse == Reuse::Patch) {
        std::memcpy(out + line.pairOffset, pairOf(cursor.values[1]), 2);
    }
    return line.length;
}

// Where a combination text goes: after the text the host's buffer holds (on entry it is empty,
// so the length is only counted for a buffer that is not).
[[nodiscard]] char *appendPoint(char *text) noexcept {
    return text[0] == '\0' ? text : text + std::strlen(text);
}

// The pair of digitPairs for 0..99 as the 16-bit word whose bytes in memory are those digits,
// so that a pair can be merged into a word of the kept text in a register.
constexpr std::array<std::uint16_t, 100> digitPairWords = [] {
    std::array<std::uint16_t, 100> words{};
    for (std::size_t i = 0; i < 100; ++i) {
        words[i] = std::bit_cast<std::uint16_t>(std::array<char, 2>{digitPairs[2 * i], digitPairs[2 * i + 1]});
    }
    return words;
}();
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

// The shift that puts a pair's word at byte offset at within a word of Width bytes in memory.
template <typename Word> [[nodiscard]] constexpr unsigned pairShift(std::size_t at) noexcept {
    return static_cast<unsigned>(8 * (std::endian::native == std::endian::little ? at : sizeof(Word) - 2 - at));
}

template <typename Word> [[nodiscard]] Word loadWord(const char *from) noexcept {
    Word word{};
    std::memcpy(&word, from, sizeof word);
    return word;
}

template <typename Word> void storeWord(char *to, Word word) noexcept {
    std::memcpy(to, &word, sizeof word);
}

// One patch run of count texts: each the kept text with field 1's last two digits replaced by the
// pair of value % 100, the pair index starting at pairIndex and moving by step.  count and the
// run's bounds were proved by the caller, so the loop checks nothing per text.
//
// The kept text and its NUL (bytes long, bytes in [W, 2W] for a Word of W bytes) are held as two
// overlapping words, the head at 0 and the tail at bytes - W, so that each text is two stores of
// registers whatever its length; the pair is merged into the word that holds it, which is stored
// last.  Only a pair that straddles the two words (bytes = 2W) is stored on its own.  The stores
// write exactly the text and its NUL.
template <typename Word>
void writeWordRun(const ComboLine &line, char *const *texts, std::uint32_t count, std::uint32_t pairIndex,
                  std::uint32_t step) noexcept {
    constexpr std::size_t width = sizeof(Word);
    const std::size_t tailOffset = line.length + 1 - width;
    const std::size_t at = line.pairOffset;
    Word head = loadWord<Word>(line.text.data());
    Word tail = loadWord<Word>(line.text.data() + tailOffset);
    if (at + 2 <= width) {
        const unsigned shift = pairShift<Word>(at);
        head &= static_cast<Word>(~(Word{0xFFFF} << shift));
        for (std::uint32_t i = 0; i < count; ++i, pairIndex += step) {
            char *const out = appendPoint(texts[i]);
            storeWord(out + tailOffset, tail);
            storeWord(out, static_cast<Word>(head | static_cast<Word>(Word{digitPairWords[pairIndex]} << shift)));
        }
    } else if (at >= tailOffset) {
        const unsigned shift = pairShift<Word>(at - tailOffset);
        tail &= static_cast<Word>(~(Word{0xFFFF} << shift));
        for (std::uint32_t i = 0; i < count; ++i, pairIndex += step) {
            char *const out = appendPoint(texts[i]);
            storeWord(out, head);
            storeWord(out + tailOffset,
                      static_cast<Word>(tail | static_cast<Word>(Word{digitPairWords[pairIndex]} << shift)));
        }
    } else {
        for (std::uint32_t i = 0; i < count; ++i, pairIndex += step) {
            char *const out = appendPoint(texts[i]);
            storeWord(out, head);
            storeWord(out + tailOffset, tail);
            storeWord(out + at, digitPairWords[pairIndex]);
        }
    }
}

// A patch run for texts of more than 16 bytes with their NUL (no table's): the kept text
// copied, then the pair.
void writeLongRun(const ComboLine &line, char *const *texts, std::uint32_t count, std::uint32_t pairIndex,
                  std::uint32_t step) noexcept {
    const std::size_t bytes = line.length + 1;
    for (std::uint32_t i = 0; i < count; ++i, pairIndex += step) {
        char *const out = appendPoint(texts[i]);
        std::memcpy(out, line.text.data(), bytes);
        storeWord(out + line.pairOffset, digitPairWords[pairIndex]);
    }
}

// Writes the texts that follow the kept one in the same hundred of field 1, as long as field 1
// neither wraps nor carries: each a copy of the kept text with field 1's last two digits
// patched.  Starts at the text of cursor, writes at most remaining texts from texts, leaves
// cursor at the first text not written and returns how many it wrote.
std::uint32_t writePatchRun(const AddrTable &table, const ComboLine &line, ComboCursor &cursor, char *const *texts,
                            std::uint32_t remaining) noexcept {
    if (remaining == 0 || !line.patchable || reuseFor(line, cursor) == Reuse::Rewrite) {
        return 0;
    }
    const AddrTableField &field = table.fields[1];
    const std::uint32_t value = cursor.values[1];
    if (value >= field.last) {
        return 0; // the next step wraps: leave it to advanceCombination
    }
    // Greatest value of the run: the end of the kept value's hundred, before last, an int.  The
    // value is in the kept value's hundred (reuseFor), so it is at most upper.
    const std::uint32_t upper = std::min({line.values[1] / 100U * 100U + 99U, field.last - 1U, largestInt});
    const std::uint32_t inHundred = field.step == 0 ? remaining : (upper - value) / field.step + 1;
    const std::uint32_t count = std::min(inHundred, remaining);
    const std::uint32_t pairIndex = value % 100U;
    const std::size_t bytes = line.length + 1;
    // pairIndex moves past the hundred only after a run's last text, where it is not read.
    if (bytes <= 4) {
        writeWordRun<std::uint16_t>(line, texts, count, pairIndex, field.step);
    } else if (bytes <= 8) {
        writeWordRun<std::uint32_t>(line, texts, count, pairIndex, field.step);
    } else if (bytes <= 16) {
        writeWordRun<std::uint64_t>(line, texts, count, pairIndex, field.step);
    } else {
        writeLongRun(line, texts, count, pairIndex, field.step);
    }
    if (count == inHundred) {
        // The run ended at its bound, not at the end of the list: the step that leaves it, with
        // its wrap and carry.
        cursor.values[1] = value + (count - 1) * field.step;
        advanceCombination(table, cursor);
    }
    return count;
}

} // namespace

std::size_t formatFieldValue(std::string_view format, std::uint32_t value, FieldTextBuffer &out) noexcept {
    return writePiece(readFormat(format), value, out.data());
}

std::size_t fieldText(const AddrTable &table, std::uint32_t k, FieldTextBuffer &out) noexcept {
    const AddrTableField &lowest = table.fields[0];
    return formatFieldValue(lowest.format, lowest.first + k * lowest.step, out);
}

ComboCursor firstCombination(const AddrTable &table) noexcept {
    ComboCursor cursor{.values = {}, .fieldCount = realFieldCount(table)};
    for (std::size_t f = 1; f < cursor.fieldCount; ++f) {
        cursor.values[f] = table.fields[f].rangeStart;
    }
    return cursor;
}

void advanceCombination(const AddrTable &table, ComboCursor &cursor) noexcept {
    if (cursor.fieldCount < 2) {
        return;
    }
    cursor.values[1] += table.fields[1].step;
    // A carry into field m + 1 is tested in the same pass, when m + 1 comes up.
    for (std::size_t m = 1; m < cursor.fieldCount; ++m) {
        if (cursor.values[m] >= table.fields[m].last) {
            cursor.values[m] = table.fields[m].first;
            if (m + 1 < cursor.fieldCount) {
                cursor.values[m + 1] += table.fields[m + 1].step;
            }
        }
    }
}

std::size_t writeCombination(const AddrTable &table, const ComboCursor &cursor, std::span<char> out) noexcept {
    if (out.empty()) {
        return 0;
    }
    std::array<char, comboTextCapacity> whole{};
    ComboLine line = comboLine(table);
    const std::size_t length = std::min(writeComboText(table, line, cursor, whole.data()), out.size() - 1);
    std::copy_n(whole.begin(), length, out.begin());
    out[length] = '\0';
    return length;
}

std::size_t comboText(const AddrTable &table, std::uint32_t k, std::span<char> out) noexcept {
    ComboCursor cursor = firstCombination(table);
    for (std::uint32_t i = 0; i < k; ++i) {
        advanceCombination(table, cursor);
    }
    return writeCombination(table, cursor, out);
}

void fillBrowserLists(const AddrTable &table, BrowserCounts counts, char *const *fieldTexts,
                      char *const *comboTexts) noexcept {
    if (isUnsupported(table)) {
        return; // no counts describe such a device: nothing to write
    }
    if (fieldTexts != nullptr) {
        const AddrTableField &lowest = table.fields[0];
        const PieceFormat format = readFormat(lowest.format);
        FieldTextBuffer piece{};
        std::uint32_t value = lowest.first;
        for (std::uint32_t k = 0; k < counts.fieldCount; ++k) {
            const std::size_t length = writePiece(format, value, piece.data());
            std::memcpy(fieldTexts[k], piece.data(), length + 1);
            value += lowest.step;
        }
    }
    if (comboTexts == nullptr || realFieldCount(table) < 2) {
        return; // a single real field has no higher components to list
    }
    // One text in full wherever a field other than field 1's last two digits changes, then the
    // run of patched copies that follows it.
    ComboLine line = comboLine(table);
    ComboCursor cursor = firstCombination(table);
    for (std::uint32_t k = 0; k < counts.comboCount;) {
        (void)writeComboText(table, line, cursor, appendPoint(comboTexts[k]));
        advanceCombination(table, cursor);
        ++k;
        k += writePatchRun(table, line, cursor, comboTexts + k, counts.comboCount - k);
    }
}

void queryBrowserTexts(bool isWord, std::string_view deviceName, char *const *fieldTexts,
                       char *const *comboTexts) noexcept {
    const AddrTable *table = findAddrTable(isWord, deviceName);
    if (table != nullptr) {
        fillBrowserLists(*table, lastBrowserCounts(), fieldTexts, comboTexts);
    }
}

} // namespace rtuaddr
