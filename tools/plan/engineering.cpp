/*
 * Converts between raw register values and engineering values, and reads the cells of a row that
 * say how. readScaling reduces either way of stating a scaling to one factor and offset;
 * scaledText applies them to a raw text, rawTextOf inverts them for a write, and roundingNote
 * repeats that inversion to tell what rounding changed. The inversion divides by the scale, which
 * is why readScaling refuses cells that would make it 0. Problems are returned as text beside an
 * empty result, and readAccess reports an unknown access word in the same way.
 */
#include "plan/engineering.h"

#include "ground/plain_text.h"
#include "messages/messages.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::messages;

namespace {

// A text as compared for access words: lower case, without blanks, "_", "-" and "/".
std::string foldedWord(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '_' && c != '-' && c != '/') {
            out += asciiLower(c);
        }
    }
    return out;
}

std::string numberText(double value) {
    if (value == 0) {
        return "0"; // never "-0"
    }
    std::array<char, 40> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.15g", value);
    return buffer.data();
}

// Two doubles equal but for the last digits that two ways of computing one scaling may differ in.
bool nearlyEqual(double a, double b) {
    // The tolerance is relative to the larger value: near 100 a difference of about 1e-10 still
    // counts as equal.
    return std::fabs(a - b) <= 1e-12 * std::max({std::fabs(a), std::fabs(b), 1e-300});
}

// Both members empty means that there is no such cell, which is not an error.
struct CellNumber {
    std::optional<double> value;
    std::string problem;
};
CellNumber cellNumber(std::optional<std::string_view> cell, std::string_view column, bool decimalComma) {
    // Only an absent cell is passed over. One that is present but blank goes on to readDecimal,
    // which gives nothing for it, and is reported as no number.
    if (!cell) {
        return {};
    }
    const auto value = readDecimal(*cell, decimalComma);
    if (!value) {
        return {.value = std::nullopt,
                .problem = "the " + std::string(column) + " cell " + quotedText(trimBlanks(*cell)) + " is no number"};
    }
    return {.value = value, .problem = {}};
}

} // namespace

std::optional<double> readDecimal(std::string_view text, bool decimalComma) {
    text = trimBlanks(text);
    // The plus sign is taken off because std::from_chars accepts a leading minus but no plus.
    std::string copy(text.starts_with('+') ? text.substr(1) : text);
    if (decimalComma) {
        // One comma is the decimal mark; a point then is no part of the number.
        if (copy.find('.') != std::string::npos) {
            return std::nullopt;
        }
        // Only the first comma is replaced, so in "1,234,5" the second one stops the parse and the
        // text is refused.
        if (const auto comma = copy.find(','); comma != std::string::npos) {
            copy[comma] = '.';
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(copy.data(), copy.data() + copy.size(), value);
    // The parse must use up the whole text, which refuses "12 V". The finite test is needed
    // because from_chars also accepts "inf" and "nan".
    if (copy.empty() || error != std::errc() || end != copy.data() + copy.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

RowScaling readScaling(const ScalingCells &cells, ValueType type, bool decimalComma) {
    RowScaling result;
    // The order matters: the structured binding below names the numbers by position, and the
    // search for missing range cells starts at index 2, after Scale and Offset.
    const std::array<std::pair<std::optional<std::string_view>, std::string_view>, 6> named{
        {
         {cells.scale, "Scale"},
         {cells.offset, "Offset"},
         {cells.rawLow, "Raw Low"},
         {cells.rawHigh, "Raw High"},
         {cells.euLow, "EU Low"},
         {cells.euHigh, "EU High"},
         }
    };
    std::array<std::optional<double>, 6> numbers{};
    for (std::size_t i = 0; i < named.size(); ++i) {
        CellNumber number = cellNumber(named[i].first, named[i].second, decimalComma);
        if (!number.problem.empty()) {
            result.problem = std::move(number.problem);
            return result;
        }
        numbers[i] = number.value;
    }
    const auto &[scale, offset, rawLow, rawHigh, euLow, euHigh] = numbers;
    std::optional<Scaling> byFactor;
    if (scale || offset) {
        // An absent Scale does not compare equal to 0, so a row with an Offset alone passes and
        // gets the factor 1.
        if (scale == 0.0) {
            result.problem =
                "a Scale of 0 makes every value the Offset: give the factor the raw value is multiplied by";
            return result;
        }
        byFactor = Scaling{.scale = scale.value_or(1), .offset = offset.value_or(0)};
    }
    std::optional<Scaling> byRange;
    const int rangeCells = int{rawLow.has_value()} + rawHigh.has_value() + euLow.has_value() + euHigh.has_value();
    if (rangeCells != 0) {
        if (rangeCells != 4) {
            std::string missing;
            for (std::size_t i = 2; i < named.size(); ++i) {
                if (!numbers[i]) {
                    missing += (missing.empty() ? "" : ", ") + std::string(named[i].second);
                }
            }
            result.problem = "a raw and an engineering range take four cells, Raw Low, Raw High, EU Low and EU High; "
                             "this row has no " +
                             missing;
            return result;
        }
        // Equal raw ends would divide by zero in the factor, and equal engineering ends would give
        // a scale of 0, by which rawTextOf could not divide.
        if (*rawLow == *rawHigh || *euLow == *euHigh) {
            result.problem = "the range " + numberText(*rawLow) + " to " + numberText(*rawHigh) + " onto " +
                             numberText(*euLow) + " to " + numberText(*euHigh) + " maps no raw value to one value";
            return result;
        }
        // Raw 4000 to 20000 onto 0 to 100 gives the factor 100 / 16000 = 0.00625 and the offset 0
        // - 4000 x 0.00625 = -25, so raw 12000 reads 50. A range that runs backwards is allowed
        // and gives a negative factor.
        const double factor = (*euHigh - *euLow) / (*rawHigh - *rawLow);
        byRange = Scaling{.scale = factor, .offset = *euLow - *rawLow * factor};
    }
    if (byFactor && byRange &&
        !(nearlyEqual(byFactor->scale, byRange->scale) && nearlyEqual(byFactor->offset, byRange->offset))) {
        result.problem = "the Scale and Offset (" + numberText(byFactor->scale) + ", " + numberText(byFactor->offset) +
                         ") and the ranges (" + numberText(byRange->scale) + ", " + numberText(byRange->offset) +
                         ") give two scalings: give one";
        return result;
    }
    const std::optional<Scaling> scaling = byRange ? byRange : byFactor;
    // This comes before the type test, so a bool or string row with Scale 1 and Offset 0 is simply
    // unscaled and no error.
    if (!scaling || (scaling->scale == 1 && scaling->offset == 0)) {
        return result;
    }
    if (type == ValueType::Bool || type == ValueType::String) {
        result.problem = "a " + std::string(valueTypeInfo(type).name) + " takes no scaling";
        return result;
    }
    result.scaling = scaling;
    return result;
}

std::string scaledText(std::string_view raw, const Scaling &scaling) {
    double value = 0;
    // Unlike readDecimal this trims nothing and takes no plus sign or decimal comma: raw texts
    // with those come back unchanged.
    const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    if (raw.empty() || error != std::errc() || end != raw.data() + raw.size() || !std::isfinite(value)) {
        return std::string(raw);
    }
    return numberText(value * scaling.scale + scaling.offset);
}

RawText rawTextOf(std::string_view value, const Scaling &scaling, ValueType type, bool decimalComma) {
    const auto number = readDecimal(value, decimalComma);
    if (!number) {
        return {.text = {}, .problem = quotedText(trimBlanks(value)) + " is not a number"};
    }
    const double raw = (*number - scaling.offset) / scaling.scale;
    if (type == ValueType::Float || type == ValueType::Double) {
        std::array<char, 40> buffer{};
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, so nothing is lost to the fifteen digits of numberText.
        const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), raw);
        return {.text = std::string(buffer.data(), written.ptr), .problem = {}};
    }
    // In the default rounding mode a tie goes to the even neighbour: 2.5 becomes 2 and 3.5 becomes
    // 4.
    const double whole = std::nearbyint(raw);
    // The bound lies above what 64-bit integers hold and keeps the digits within the buffer. It is
    // not the type's own limit: 70000 for an Int16 passes this test.
    if (!std::isfinite(whole) || std::fabs(whole) >= 1e20) {
        return {.text = {},
                .problem = numberText(*number) + " is raw " + numberText(raw) + ", outside the range of " +
                           std::string(valueTypeInfo(type).name)};
    }
    std::array<char, 40> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.0f", whole);
    std::string text = buffer.data();
    // A small negative raw value such as -0.3 rounds to negative zero, which prints as "-0".
    return {.text = text == "-0" ? std::string("0") : text, .problem = {}};
}

std::optional<std::string> roundingNote(std::string_view value, const Scaling &scaling, ValueType type,
                                        bool decimalComma) {
    if (type == ValueType::Float || type == ValueType::Double || type == ValueType::Bool || type == ValueType::String) {
        return std::nullopt;
    }
    const auto number = readDecimal(value, decimalComma);
    if (!number) {
        return std::nullopt;
    }
    // The same formula and rounding as in rawTextOf; the two must stay alike, or the note would
    // describe another value than the one written.
    const double raw = (*number - scaling.offset) / scaling.scale;
    const double whole = std::nearbyint(raw);
    // A raw value that is whole but for the last digits of the division (25 / 0.1) is whole.
    if (!std::isfinite(whole) || std::fabs(raw - whole) <= 1e-9 * std::max(1.0, std::fabs(raw))) {
        return std::nullopt;
    }
    // With scale 0.1 and offset 0, the value 2.57 is raw 25.7, is written as 26 and reads 2.6.
    return numberText(*number) + " is raw " + numberText(raw) + ", written as the nearest whole raw value " +
           numberText(whole) + ", which reads " + numberText(whole * scaling.scale + scaling.offset);
}

RowAccess readAccess(std::optional<std::string_view> cell) {
    RowAccess result;
    if (!cell) {
        return result;
    }
    struct Word {
        std::string_view word;
        TagAccess access;
    };
    // Folded as foldedWord gives them: "Read/Write" and "R/W" are readwrite and rw.
    constexpr std::array<Word, 12> words{
        {
         {"readonly", TagAccess::ReadOnly},
         {"ro", TagAccess::ReadOnly},
         {"r", TagAccess::ReadOnly},
         {"read", TagAccess::ReadOnly},
         {"readwrite", TagAccess::ReadWrite},
         {"rw", TagAccess::ReadWrite},
         {"writeread", TagAccess::ReadWrite},
         {"wr", TagAccess::ReadWrite},
         {"writeonly", TagAccess::WriteOnly},
         {"wo", TagAccess::WriteOnly},
         {"w", TagAccess::WriteOnly},
         {"write", TagAccess::WriteOnly},
         }
    };
    // Whole folded words are compared, so "R-W" matches as rw, while a blank cell folds to
    // nothing, matches no word and is reported.
    const std::string folded = foldedWord(trimBlanks(*cell));
    for (const Word &word : words) {
        if (folded == word.word) {
            result.access = word.access;
            return result;
        }
    }
    result.problem = "the access is Read Only (RO, R), Read/Write (RW, R/W) or Write Only (WO, W), not " +
                     quotedText(trimBlanks(*cell));
    return result;
}

std::string_view accessName(TagAccess access) {
    switch (access) {
    case TagAccess::Unstated:
        return "unstated";
    case TagAccess::ReadOnly:
        return "Read Only";
    case TagAccess::ReadWrite:
        return "Read/Write";
    case TagAccess::WriteOnly:
        return "Write Only";
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return "unstated";
}

} // namespace rtuaddr::plan
