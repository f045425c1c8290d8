// What a tag's value means to the engineer who reads it: its scaling (value = raw x scale +
// offset, or a raw range mapped linearly onto an engineering range), its units, and whether the
// list lets it be written.  Read from a row's cells here, once, for every command.
#pragma once

#include "ground/value_type.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::plan {

// value = raw x scale + offset; scale is never 0, so a value maps back to one raw value.
struct Scaling {
    double scale = 1;
    double offset = 0;
};

// A decimal number as a list or a person writes it: "12.5", "-40", "1e3", and with decimalComma
// "12,5" (a ';' list saved by a spreadsheet in a language that writes a comma).  Empty for
// anything else, an infinity or NaN included.
[[nodiscard]] std::optional<double> readDecimal(std::string_view text, bool decimalComma);

// The cells of a row that scale its value; each empty when the list has no such cell.
struct ScalingCells {
    std::optional<std::string_view> scale;
    std::optional<std::string_view> offset;
    std::optional<std::string_view> rawLow;
    std::optional<std::string_view> rawHigh;
    std::optional<std::string_view> euLow;
    std::optional<std::string_view> euHigh;
};

// The scaling of a row of type, or the reason its cells give none: a cell that is no number, a
// Scale of 0, a raw range of one value, a range with a cell missing, Scale/Offset and ranges that
// disagree, scaling on a bool or a string.  Empty scaling and problem: the row is not scaled (no
// cell, or Scale 1 and Offset 0).
struct RowScaling {
    std::optional<Scaling> scaling;
    std::string problem;
};
[[nodiscard]] RowScaling readScaling(const ScalingCells &cells, ground::ValueType type, bool decimalComma);

// The engineering value of a raw value's text ("650" -> "25"); a text that is no number (a bool,
// "nan") as it is.  Fifteen significant digits: what a double holds, without the last digit's
// noise of 0.1 x 3.
[[nodiscard]] std::string scaledText(std::string_view raw, const Scaling &scaling);

// The raw value of an engineering value for a register of type, as text its encoder takes, or the
// reason there is none: no number, or a raw value outside the type's range (said with both).
// Whole-number types take the nearest whole raw value.
struct RawText {
    std::string text;
    std::string problem;
};
[[nodiscard]] RawText rawTextOf(std::string_view value, const Scaling &scaling, ground::ValueType type,
                                bool decimalComma);

// What rounding did to an engineering value of a whole-number type: empty when the raw value is
// whole already, else "33 is raw 9123.84, written as the nearest whole raw value 9124, which reads
// 33.0005787037037", so that a write never changes a value unseen.
[[nodiscard]] std::optional<std::string> roundingNote(std::string_view value, const Scaling &scaling,
                                                      ground::ValueType type, bool decimalComma);

// A tag's access as its list says it: Read Only (RO, R, Read), Read/Write (RW, R/W), Write Only
// (WO, W); Unstated where the list says nothing.
enum class TagAccess : std::uint8_t { Unstated, ReadOnly, ReadWrite, WriteOnly };
struct RowAccess {
    TagAccess access = TagAccess::Unstated;
    std::string problem; // a cell that names none
};
[[nodiscard]] RowAccess readAccess(std::optional<std::string_view> cell);
[[nodiscard]] std::string_view accessName(TagAccess access); // "Read Only"

} // namespace rtuaddr::plan
