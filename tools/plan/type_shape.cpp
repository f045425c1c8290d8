/*
 * Turns a type text such as string[20] or REAL[10], with the Length, Count and order cells of its
 * row, into one type shape or the reason there is none. readTypeCells reads the cells first;
 * tagTypeOf parses the text with parseTypeShape and merges the two, and driverType maps the merged
 * shape to a data type and a number of items. An empty problem with no shape means an unknown name
 * all the way through. tagTypeOf and driverType do not look at the cells' own problem, so the
 * caller checks that before it uses their result.
 */
#include "plan/type_shape.h"

#include "messages/messages.h"

#include "ground/plain_text.h"

#include <charconv>
#include <vector>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::messages;

namespace {

// A size in brackets or parentheses, 1 to high; the problem names what it sizes.
struct Size {
    std::uint32_t value = 0;
    std::string problem;
};
// Only plain digits pass: a sign, an inner blank or trailing text stops from_chars before the end
// of digits. The limit of 10 characters counts leading zeros too. On a problem the value is 0,
// which no good size can be.
Size sizeOf(std::string_view digits, std::uint32_t high, std::string_view what, std::string_view unit) {
    digits = trimBlanks(digits);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || digits.size() > 10 || error != std::errc() || end != digits.data() + digits.size() ||
        value < 1 || value > high) {
        return {.value = 0,
                .problem = std::string(what) + " is 1 to " + std::to_string(high) + " " + std::string(unit) + ", not " +
                           quotedText(digits)};
    }
    return {.value = static_cast<std::uint32_t>(value), .problem = {}};
}

} // namespace

// The cells are read in the order Length, Count, byte order, and the first problem ends the
// reading, so one message comes back. After a bad Count, count holds 0 rather than being empty;
// problem has to be tested before the sizes are used.
CellSizes readTypeCells(const TypeCells &cells) {
    CellSizes sizes;
    if (cells.length) {
        const Size size = sizeOf(*cells.length, maxStringLength, "a Length cell", "characters");
        sizes.problem = size.problem;
        sizes.length = size.value;
    }
    if (cells.count && sizes.problem.empty()) {
        const Size size = sizeOf(*cells.count, maxArrayCount, "a Count cell", "values");
        sizes.problem = size.problem;
        sizes.count = size.value;
    }
    // Either cell alone is enough to ask for an order; both go to rowOrder together because they
    // describe one order between them.
    if ((cells.order || cells.wordOrder) && sizes.problem.empty()) {
        RowOrder order = rowOrder(cells.order, cells.wordOrder);
        sizes.order = order.order;
        sizes.problem = std::move(order.problem);
    }
    return sizes;
}

TagType tagTypeOf(std::string_view typeText, const CellSizes &cells, std::uint32_t count) {
    TagType result;
    ParsedType parsed = parseTypeShape(typeText);
    if (!parsed.shape) {
        result.problem = std::move(parsed.problem);
        return result;
    }
    TypeShape shape = *parsed.shape;
    // A length of 0 means no Length cell. For a type other than a string the cell is passed over,
    // not refused, so a list may fill the column in each row.
    if (shape.type == ValueType::String && cells.length != 0) {
        // Saying the same size twice is fine: string[20] with a Length of 20 passes, with 16 it is
        // a problem.
        if (shape.length != 0 && shape.length != cells.length) {
            result.problem = quotedText(trimBlanks(typeText)) + " holds " + std::to_string(shape.length) +
                             " characters, but the Length column says " + std::to_string(cells.length);
            return result;
        }
        shape.length = cells.length;
    }
    if (cells.count) {
        if (shape.count && *shape.count != *cells.count) {
            result.problem = quotedText(trimBlanks(typeText)) + " holds " + std::to_string(*shape.count) +
                             " values, but the Count column says " + std::to_string(*cells.count);
            return result;
        }
        shape.count = cells.count;
    }
    // Tested only after the cell was merged in, since a bare "string" is complete once the Length
    // column sizes it.
    if (shape.type == ValueType::String && shape.length == 0) {
        result.problem = std::string(stringLengthProblem);
        return result;
    }
    // The default count comes last, behind the text and the cell. From here a returned shape has
    // its count set, and driverType dereferences it without a test.
    shape.count = shape.count.value_or(count);
    result.shape = shape;
    return result;
}

ParsedType parseTypeShape(std::string_view text) {
    text = trimBlanks(text);
    ParsedType parsed;
    const std::size_t open = text.find_first_of("[(");
    // A name that holds its size in words ("Float (32 bit)") is a name, not an array.
    if (open != std::string_view::npos) {
        // The whole text is tried as a name before the brackets are read; otherwise "(32 bit)"
        // would be taken for an array's count and refused as no number.
        if (const auto named = canonicalTypeName(text)) {
            if (const auto type = parseValueType(*named)) {
                parsed.shape = TypeShape{.type = *type, .length = 0, .count = std::nullopt};
                return parsed;
            }
        }
    }
    // Both the whole text and the part before the bracket are looked up, so a refused name gets
    // its reason with or without a size. Without a bracket the two are the same text.
    for (const std::string_view name : {text, trimBlanks(text.substr(0, open))}) {
        if (const auto reason = refusedTypeReason(name)) {
            parsed.problem = std::string(*reason);
            return parsed;
        }
    }
    const auto type = parseValueType(trimBlanks(text.substr(0, open)));
    if (!type) {
        return parsed;
    }
    TypeShape shape{.type = *type, .length = 0, .count = std::nullopt};
    // The sizes after the name: a string's length first (STRING[20], as IEC 61131-3 writes it, or
    // STRING(20)), then the values of an array (REAL[10], STRING[20][4]).
    std::vector<std::uint32_t> sizes;
    // substr would throw for npos, so a text without a bracket gets an empty rest and skips the
    // loop.
    std::string_view rest = open == std::string_view::npos ? std::string_view() : text.substr(open);
    while (!rest.empty()) {
        const char close = rest.front() == '[' ? ']' : ')';
        const std::size_t end = rest.find(close);
        // Refuses text after a bracket (REAL[10]x), a bracket closed by the other kind (REAL[10))
        // and a third size.
        if ((rest.front() != '[' && rest.front() != '(') || end == std::string_view::npos || sizes.size() == 2) {
            parsed.problem = quotedText(text) + " is no type: write NAME, NAME[COUNT] or string[LENGTH][COUNT]";
            return parsed;
        }
        // STRING[20][4] gives sizes 20 and 4: the first is checked as a length, the second as a
        // count. For the other types the first size is already a count.
        const bool isLength = shape.type == ValueType::String && sizes.empty();
        const Size size =
            sizeOf(rest.substr(1, end - 1), isLength ? maxStringLength : maxArrayCount,
                   isLength ? "a string's length" : "an array's count", isLength ? "characters" : "values");
        if (!size.problem.empty()) {
            parsed.problem = size.problem;
            return parsed;
        }
        sizes.push_back(size.value);
        rest = trimBlanks(rest.substr(end + 1));
    }
    if (shape.type == ValueType::String) {
        // A missing length is no problem here; it stays 0 for tagTypeOf to fill from the Length
        // cell or to refuse.
        shape.length = sizes.empty() ? 0 : sizes[0];
        if (sizes.size() == 2) {
            shape.count = sizes[1];
        }
    } else if (sizes.size() == 2) {
        parsed.problem = quotedText(text) + ": only a string takes two sizes, its length and its count";
        return parsed;
    } else if (sizes.size() == 1) {
        shape.count = sizes[0];
    }
    parsed.shape = shape;
    return parsed;
}

// A text of digits alone skips the type names and takes only the count from the cells or the
// default; the Length cell has no effect on it. Anything else, "-1" included, is read as a type
// text.
DriverType driverType(std::string_view text, const CellSizes &cells, std::uint32_t count) {
    DriverType result;
    text = trimBlanks(text);
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
        // A number is the driver's data type itself, judged by its encoder.
        const auto dataType = parseDataType(text);
        result.unknown = !dataType;
        result.dataType = dataType.value_or(1);
        result.items = cells.count.value_or(count);
        return result;
    }
    const TagType type = tagTypeOf(text, cells, count);
    if (!type.shape) {
        // No shape and no problem is how tagTypeOf reports an unknown name; with a problem the
        // name was known or refused for a stated reason.
        result.unknown = type.problem.empty();
        result.problem = type.problem;
        return result;
    }
    const TypeShape &shape = *type.shape;
    const DriverItems items = driverItems(shape.type, shape.length, *shape.count);
    result.dataType = items.dataType;
    result.items = items.items;
    return result;
}

} // namespace rtuaddr::plan
