#include "browser/addr_strings.h"

#include <algorithm>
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
            piece.prefix = format.substr(0, percent);
            piece.suffix = format.substr(i + 1);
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

// Writes "%[0][width]d" of value, read as printf's 32-bit int, into out without a NUL and
// returns the length.  out has room for the widest result (31 characters).
[[nodiscard]] std::size_t writeDecimal(const PieceFormat &format, std::uint32_t value, char *out) noexcept {
    const bool negative = static_cast<std::int32_t>(value) < 0;
    std::uint32_t magnitude = negative ? 0U - value : value;
    std::array<char, 10> digits{};
    std::size_t digitCount = 0;
    do {
        digits[digits.size() - 1 - digitCount] = static_cast<char>('0' + magnitude % 10U);
        magnitude /= 10U;
        ++digitCount;
    } while (magnitude != 0);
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
    at = std::copy_n(digits.end() - static_cast<std::ptrdiff_t>(digitCount), digitCount, at);
    return static_cast<std::size_t>(at - out);
}

// Formats one piece into a working buffer, NUL-terminated, at most 31 characters.
std::size_t writePiece(const PieceFormat &format, std::uint32_t value, FieldTextBuffer &out) noexcept {
    switch (format.kind) {
    case FormatKind::Decimal: {
        if (format.prefix.empty() && format.suffix.empty()) {
            const std::size_t length = writeDecimal(format, value, out.data());
            out[length] = '\0';
            return length;
        }
        // Literal text around the conversion: assemble, then cut at the working buffer's size.
        std::array<char, 3 * fieldTextCapacity> whole{};
        char *at = std::copy(format.prefix.begin(), format.prefix.end(), whole.data());
        at += writeDecimal(format, value, at);
        at = std::copy(format.suffix.begin(), format.suffix.end(), at);
        const std::size_t length = std::min(static_cast<std::size_t>(at - whole.data()), maxPieceLength);
        std::copy_n(whole.begin(), length, out.begin());
        out[length] = '\0';
        return length;
    }
    case FormatKind::General: {
        // The format was checked to take exactly one int (or none); snprintf cuts at 31 characters.
        const int written = std::snprintf(out.data(), out.size(), format.general.data(), static_cast<int>(value));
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

// The pieces of the combination texts of one record.  Each field's piece is kept formatted and
// redone only when the field's running value changes: from one text to the next only field 1
// moves, except at a carry, and field 0 is always 0.
struct ComboPieces {
    std::size_t fieldCount;
    std::array<PieceFormat, fieldSlotCount> formats;
    std::array<FieldTextBuffer, fieldSlotCount> texts;
    std::array<std::size_t, fieldSlotCount> lengths;
    std::array<std::uint32_t, fieldSlotCount> values;
    std::array<bool, fieldSlotCount> formatted;
};

[[nodiscard]] ComboPieces comboPieces(const AddrTable &table) noexcept {
    ComboPieces pieces{
        .fieldCount = realFieldCount(table), .formats = {}, .texts = {}, .lengths = {}, .values = {}, .formatted = {}};
    for (std::size_t f = 0; f < pieces.fieldCount; ++f) {
        pieces.formats[f] = readFormat(table.fields[f].format);
    }
    return pieces;
}

// Appends the combination text of cursor at out, highest field first, each piece after its
// separator; returns the end of the text, where the NUL is written.  out has room for
// comboTextCapacity characters.
char *appendCombination(const AddrTable &table, ComboPieces &pieces, const ComboCursor &cursor, char *out) noexcept {
    for (std::size_t f = pieces.fieldCount; f-- > 0;) {
        const std::uint32_t value = f == 0 ? 0 : cursor.values[f];
        if (!pieces.formatted[f] || pieces.values[f] != value) {
            pieces.lengths[f] = writePiece(pieces.formats[f], value, pieces.texts[f]);
            pieces.values[f] = value;
            pieces.formatted[f] = true;
        }
        if (writesSeparator(table.fields[f])) {
            *out++ = separatorChar(table.fields[f]);
        }
        std::memcpy(out, pieces.texts[f].data(), pieces.lengths[f]);
        out += pieces.lengths[f];
    }
    *out = '\0';
    return out;
}

} // namespace

std::size_t formatFieldValue(std::string_view format, std::uint32_t value, FieldTextBuffer &out) noexcept {
    return writePiece(readFormat(format), value, out);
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
    ComboPieces pieces = comboPieces(table);
    const char *end = appendCombination(table, pieces, cursor, whole.data());
    const std::size_t length = std::min(static_cast<std::size_t>(end - whole.data()), out.size() - 1);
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
            const std::size_t length = writePiece(format, value, piece);
            std::memcpy(fieldTexts[k], piece.data(), length + 1);
            value += lowest.step;
        }
    }
    if (comboTexts == nullptr || realFieldCount(table) < 2) {
        return; // a single real field has no higher components to list
    }
    ComboPieces pieces = comboPieces(table);
    ComboCursor cursor = firstCombination(table);
    for (std::uint32_t k = 0; k < counts.comboCount; ++k) {
        char *text = comboTexts[k];
        (void)appendCombination(table, pieces, cursor, text + std::strlen(text));
        advanceCombination(table, cursor);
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
