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
[[nodiscard]] NumberParts splitNumber(const AddrTableField &lowest, std::int32_t width,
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

// The components of the higher fields, filled from field E-1 down to field 1.  A ".", "/" or
// ":" ends the current component and is skipped; a full component passes the next character to
// the next lower field; characters after field 1's component are ignored.
[[nodiscard]] std::array<std::string_view, fieldSlotCount> splitComponents(const RecordLayout &layout,
                                                                           std::string_view higher) noexcept {
    std::array<std::string_view, fieldSlotCount> components{};
    const std::size_t fieldCount = layout.fieldCount;
    if (fieldCount < 2) {
        return components;
    }
    std::size_t field = fieldCount - 1;
    // The width of the field being filled, read from its format once, not once a character.
    std::size_t width = componentWidth(layout.width[field]);
    std::size_t start = 0;
    std::size_t length = 0;
    for (std::size_t i = 0; i < higher.size(); ++i) {
        const bool separator = endsComponent(higher[i]);
        if (separator || length == width) {
            components[field] = slice(higher, start, length);
            if (field == 1) {
                return components;
            }
            --field;
            width = componentWidth(layout.width[field]);
            start = separator ? i + 1 : i;
            length = 0;
            if (separator) {
                continue;
            }
        }
        ++length;
    }
    components[field] = slice(higher, start, length);
    return components;
}

} // namespace

namespace {

// The positions of a number text with the record's formats already read.
RecordIndex indexWithLayout(const AddrTable &table, const RecordLayout &layout, std::string_view numberText) noexcept {
    const AddrTableField &lowest = table.fields[0];
    const NumberParts parts = splitNumber(lowest, layout.width[0], cut(numberText, indexNumberLimit));
    const std::uint32_t fieldIndex = cyclePosition(lowest, valueInRadix(parts.lowest, layout.radix[0]));

    const auto components = splitComponents(layout, parts.higher);
    std::uint32_t comboIndex = 0;
    for (std::size_t f = 1; f < layout.fieldCount; ++f) {
        const AddrTableField &field = table.fields[f];
        const std::uint32_t value = valueInRadix(cut(components[f], indexComponentLimit), layout.radix[f]);
        if (field.step != 0) {
            comboIndex += ((value - field.rangeStart) / field.step) * layout.weight[f];
        }
    }
    return {.fieldIndex = fieldIndex, .comboIndex = comboIndex};
}

} // namespace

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

    const auto tables = addrTables(isWord);
    std::size_t record = 0;
    while (record < tables.size() &&
           !(sameText(tables[record].name, deviceName) && beginsWithAt(rest, tables[record].name, 0))) {
        ++record;
    }
    // A device the browser does not support has no lists to stand in: indexed as no record.
    if (record == tables.size() || isUnsupported(tables[record])) {
        return result;
    }

    const AddrTable &table = tables[record];
    const RecordIndex positions =
        indexWithLayout(table, addrTableLayout(isWord, record), slice(rest, table.name.size()));
    result.found = true;
    result.fieldIndex = positions.fieldIndex;
    result.comboIndex = positions.comboIndex;
    return result;
}

} // namespace rtuaddr
