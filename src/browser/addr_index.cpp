#include "browser/addr_index.h"

#include "browser/addr_table.h"
#include "text/text_helpers.h"

#include <algorithm>
#include <array>

namespace rtuaddr {

namespace {

// The first limit characters of text: a work area of limit + 1 bytes holds no more.
[[nodiscard]] constexpr std::string_view cut(std::string_view text, std::size_t limit) noexcept {
    return slice(text, 0, std::min(text.size(), limit));
}

[[nodiscard]] constexpr bool endsComponent(char c) noexcept {
    return c == '.' || c == '/' || c == ':';
}

// One look-up a character of a higher part: its digit value, with componentEnd added for the
// characters that end a component.
constexpr std::uint8_t componentEnd = 0x80;
constexpr std::array<std::uint8_t, 256> componentChars = [] {
    std::array<std::uint8_t, 256> chars{};
    for (std::size_t c = 0; c != chars.size(); ++c) {
        const char ch = static_cast<char>(static_cast<unsigned char>(c));
        chars[c] = static_cast<std::uint8_t>(digitValue(ch) | (endsComponent(ch) ? componentEnd : 0U));
    }
    return chars;
}();

// Characters a higher component holds before it is full: its format's width, taken as the
// component limit when the format names none in 1..31 (no format of the tables does).
[[nodiscard]] constexpr std::size_t componentWidth(std::int32_t width) noexcept {
    return width < 1 || static_cast<std::size_t>(width) > indexComponentLimit ? indexComponentLimit
                                                                              : static_cast<std::size_t>(width);
}

// Position of the last occurrence of wanted in text, searched from the end, or npos.
[[nodiscard]] constexpr std::size_t lastCharPosition(std::string_view text, char wanted) noexcept {
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] == wanted) {
            return i;
        }
    }
    return std::string_view::npos;
}

struct NumberParts {
    std::string_view lowest; // text of field 0
    std::string_view higher; // texts of the higher fields, highest first
};

// Splits the number text into the lowest and the higher part.  A record whose field 0 has a
// separator (bit "W": ".") splits at its last occurrence; without one the lowest part is empty
// and the whole number is the higher part.  Otherwise the lowest part is the last w characters,
// w the width of field 0, and a number shorter than w is all lowest part.
[[nodiscard]] constexpr NumberParts splitNumber(const AddrTableField &lowest, std::int32_t width,
                                                std::string_view number) noexcept {
    NumberParts parts{};
    if (writesSeparator(lowest)) {
        const std::size_t split = lastCharPosition(number, separatorChar(lowest));
        if (split == std::string_view::npos) {
            parts.higher = number;
        } else {
            parts.lowest = slice(number, split + 1);
            parts.higher = slice(number, 0, split);
        }
    } else {
        const std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
        if (number.size() <= w) {
            parts.lowest = number;
        } else {
            parts.lowest = slice(number, number.size() - w);
            parts.higher = slice(number, 0, number.size() - w);
        }
    }
    return {.lowest = cut(parts.lowest, indexPartLimit), .higher = cut(parts.higher, indexPartLimit)};
}

// What higher field f adds to the combination position for a component of the given value.
[[nodiscard]] constexpr std::uint32_t comboShare(const AddrTableField &field, std::uint32_t weight,
                                                 std::uint32_t value) noexcept {
    return field.step == 0 ? 0 : ((value - field.rangeStart) / field.step) * weight;
}

// The combination position of the higher part.  Its components fill the higher fields from
// field E-1 down to field 1: a ".", "/" or ":" ends the current component and is skipped; a
// full component passes the next character to the next lower field; characters after field
// 1's component are ignored; a component that no character reaches counts 0.  Each component's
// value is read in the same pass that finds its end.
[[nodiscard]] constexpr std::uint32_t comboPosition(const AddrTable &table, const RecordLayout &layout,
                                                    std::string_view higher) noexcept {
    std::uint32_t comboIndex = 0;
    std::size_t i = 0;
    for (std::size_t field = layout.fieldCount; field-- > 1;) {
        const std::size_t width = componentWidth(layout.width[field]);
        const std::uint32_t radix = layout.radix[field];
        std::uint32_t value = 0;
        for (std::size_t length = 0; i < higher.size(); ++i) {
            const std::uint8_t entry = componentChars[static_cast<unsigned char>(higher[i])];
            if ((entry & componentEnd) != 0) {
                ++i; // the separator ends this component, also a full one, and is skipped
                break;
            }
            if (length == width) {
                break;
            }
            // Every character counts its digit value, as the value of a component text does.
            value = value * radix + entry;
            ++length;
        }
        comboIndex += comboShare(table.fields[field], layout.weight[field], value);
    }
    return comboIndex;
}

} // namespace

namespace {

// The positions of a number text with the record's formats already read.
constexpr RecordIndex indexWithLayout(const AddrTable &table, const RecordLayout &layout,
                                      std::string_view numberText) noexcept {
    const AddrTableField &lowest = table.fields[0];
    const NumberParts parts = splitNumber(lowest, layout.width[0], cut(numberText, indexNumberLimit));
    return {.fieldIndex = cyclePosition(lowest, valueInRadix(parts.lowest, layout.radix[0])),
            .comboIndex = comboPosition(table, layout, parts.higher)};
}

// Finds the record from record on and indexes the number text behind its name.  The records
// are walked when the query is compiled, one instance a record, so that each record's formats,
// steps and first values are constants of the code that splits and reads its numbers.
template <bool isWord, std::size_t record = 0>
void indexFirstRecord(std::string_view rest, std::string_view deviceName, BrowserIndex &result) noexcept {
    constexpr const auto &tables = addrTableRecords<isWord>();
    if constexpr (record < tables.size()) {
        constexpr const AddrTable &table = tables[record];
        if (!(sameText(table.name, deviceName) && beginsWithAt(rest, table.name, 0))) {
            indexFirstRecord<isWord, record + 1>(rest, deviceName, result);
            return;
        }
        // A device the browser does not support has no lists to stand in: indexed as no record.
        if constexpr (!isUnsupported(table)) {
            constexpr const RecordLayout &layout = addrTableLayouts<isWord>()[record];
            const RecordIndex positions = indexWithLayout(table, layout, slice(rest, table.name.size()));
            result.found = true;
            result.fieldIndex = positions.fieldIndex;
            result.comboIndex = positions.comboIndex;
        }
    }
}

} // namespace

namespace {

// A run of at most limit decimal digits from i; a longer run shows as one of limit + 1.
struct IndexDigits {
    std::size_t end;
    std::uint32_t value;
};

template <std::size_t limit> constexpr IndexDigits indexDigits(const char *text, std::size_t i) noexcept {
    std::uint32_t value = 0;
#pragma GCC unroll 16
    for (std::size_t k = 0; k <= limit; ++k) {
        const std::uint32_t digit = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + k])) - '0';
        if (digit > 9) {
            return {.end = i + k, .value = value};
        }
        value = value * 10U + digit;
    }
    return {.end = i + limit + 1, .value = value};
}

// True when the NUL-terminated host text equals name; the text is read no further than its NUL.
template <const std::string_view &name> constexpr bool hostTextIs(const char *text) noexcept {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (text[i] != name[i]) {
            return false;
        }
    }
    return text[name.size()] == '\0';
}

// True when the text begins with name (the text's NUL differs from every character of a name).
template <const std::string_view &name> constexpr bool beginsWithName(const char *text) noexcept {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (text[i] != name[i]) {
            return false;
        }
    }
    return true;
}

constexpr std::uint32_t powerOfTen(std::size_t exponent) noexcept {
    std::uint32_t power = 1;
    for (std::size_t i = 0; i < exponent; ++i) {
        power *= 10U;
    }
    return power;
}

// The record whose number texts the common form reads: two real fields in decimal formats, no
// "no-sup", widths within the part limit and a field-0 separator, where it has one, that is no
// digit.
constexpr bool takesCommonForm(const AddrTable &table, const RecordLayout &layout) noexcept {
    if (isUnsupported(table) || layout.fieldCount != 2 || layout.radix[0] != 10 || layout.radix[1] != 10) {
        return false;
    }
    const auto width0 = static_cast<std::size_t>(layout.width[0]);
    const auto width1 = static_cast<std::size_t>(layout.width[1]);
    if (width0 > indexPartLimit || width1 > indexPartLimit) {
        return false;
    }
    if (writesSeparator(table.fields[0])) {
        const char separator = separatorChar(table.fields[0]);
        return !(separator >= '0' && separator <= '9');
    }
    return width0 + width1 <= 9; // the whole number's value fits 32 bits
}

template <bool isWord, std::size_t record> bool indexCommonNumber(const char *number, BrowserIndex &result) noexcept {
    constexpr const AddrTable &table = addrTableRecords<isWord>()[record];
    constexpr const RecordLayout &layout = addrTableLayouts<isWord>()[record];
    if constexpr (!takesCommonForm(table, layout)) {
        return false;
    } else {
        constexpr auto width0 = static_cast<std::size_t>(layout.width[0]);
        constexpr auto width1 = static_cast<std::size_t>(layout.width[1]);
        std::uint32_t lowest = 0;
        std::uint32_t higher = 0;
        if constexpr (writesSeparator(table.fields[0])) {
            // The higher part up to the separator, the lowest behind it, each within its width.
            const IndexDigits high = indexDigits<width1>(number, 0);
            if (high.end == 0 || high.end > width1 || number[high.end] != separatorChar(table.fields[0])) {
                return false;
            }
            const IndexDigits low = indexDigits<width0>(number, high.end + 1);
            const std::size_t lowLength = low.end - high.end - 1;
            if (lowLength == 0 || lowLength > width0 || number[low.end] != '\0') {
                return false;
            }
            lowest = low.value;
            higher = high.value;
        } else {
            // The last width0 digits are the lowest part, the digits before them the higher.
            const IndexDigits whole = indexDigits<width0 + width1>(number, 0);
            if (whole.end == 0 || whole.end > width0 + width1 || number[whole.end] != '\0') {
                return false;
            }
            constexpr std::uint32_t split = powerOfTen(width0);
            lowest = whole.value % split;
            higher = whole.value / split;
        }
        result.found = true;
        result.fieldIndex = cyclePosition(table.fields[0], lowest);
        result.comboIndex = comboShare(table.fields[1], layout.weight[1], higher);
        return true;
    }
}

// The record walk of browserIndex, on the host's texts.
template <bool isWord, std::size_t record = 0>
bool indexCommonRecord(const char *rest, const char *deviceName, BrowserIndex &result) noexcept {
    constexpr const auto &tables = addrTableRecords<isWord>();
    if constexpr (record < tables.size()) {
        static constexpr std::string_view name = tables[record].name;
        if (!(hostTextIs<name>(deviceName) && beginsWithName<name>(rest))) {
            return indexCommonRecord<isWord, record + 1>(rest, deviceName, result);
        }
        return indexCommonNumber<isWord, record>(rest + name.size(), result);
    } else {
        return false; // no record: the general path writes the station alone
    }
}

} // namespace

bool commonBrowserIndex(const char *addressText, bool isWord, const char *deviceName, BrowserIndex &result) noexcept {
    // At most five station digits: their value is that of the station part, already in 16 bits
    // once cut to them.
    constexpr std::size_t stationDigits = 5;
    static_assert(stationDigits <= indexStationLimit);
    const IndexDigits station = indexDigits<stationDigits>(addressText, 0);
    if (station.end == 0 || station.end > stationDigits || addressText[station.end] != '@') {
        return false;
    }
    result.found = false;
    result.stationNumber = static_cast<std::uint16_t>(station.value & 0xFFFFU);
    const char *rest = addressText + station.end + 1;
    return isWord ? indexCommonRecord<true>(rest, deviceName, result)
                  : indexCommonRecord<false>(rest, deviceName, result);
}

RecordIndex recordIndex(const AddrTable &table, std::string_view numberText) noexcept {
    return indexWithLayout(table, recordLayout(table), numberText);
}

BrowserIndex browserIndex(std::string_view addressText, bool isWord, std::string_view deviceName) noexcept {
    BrowserIndex result{.found = false, .stationNumber = 0, .fieldIndex = 0, .comboIndex = 0};

    const std::int32_t at = findChar(addressText, '@', 0);
    const std::string_view station =
        at == notFound ? std::string_view{} : slice(addressText, 0, static_cast<std::size_t>(at));
    const std::string_view rest =
        cut(at == notFound ? addressText : slice(addressText, static_cast<std::size_t>(at) + 1), indexRestLimit);
    // The station number is kept in 16 bits: the low 16 bits of its decimal value.
    result.stationNumber =
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(decimalValue(cut(station, indexStationLimit))) & 0xFFFFU);

    // The record is the first of the kind's table whose name equals deviceName and begins rest.
    if (isWord) {
        indexFirstRecord<true>(rest, deviceName, result);
    } else {
        indexFirstRecord<false>(rest, deviceName, result);
    }
    return result;
}

} // namespace rtuaddr
