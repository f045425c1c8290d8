// A tag's type read from its text: string[20], STRING(8), REAL[10], string[8][4], bcd16, and the
// driver's view of it (the data type of one item and the items), with the reason a text is none.
#pragma once

#include "ground/value_type.h"
#include "plan/value_codec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::plan {

// The type of text, or the reason it is none: an unknown name (problem empty: the caller names
// it as it names any unknown type), a length or count that is no number in range.
struct ParsedType {
    std::optional<ground::TypeShape> shape;
    std::string problem;
};
[[nodiscard]] ParsedType parseTypeShape(std::string_view text);

// The cells of a tag list row that shape its type: Length (a string's characters), Count (an
// array's values), Byte Order and Word Order (one order together); each empty when the list has
// no such cell.
struct TypeCells {
    std::optional<std::string_view> length;
    std::optional<std::string_view> count;
    std::optional<std::string_view> order;
    std::optional<std::string_view> wordOrder;
};

// What the cells say, or the first cell that says nothing a type takes: a Length or Count that is
// no number in range, a byte order that names none (byte_order.h), a Byte Order and a Word Order
// that disagree.
struct CellSizes {
    std::uint32_t length = 0;           // 0: no Length cell
    std::optional<std::uint32_t> count; // empty: no Count cell
    std::optional<ByteOrder> order;     // empty: no Byte Order cell
    std::string problem;
};
[[nodiscard]] CellSizes readTypeCells(const TypeCells &cells);

// A type text with the sizes of its row's cells, as the tag takes it: the text's own sizes
// (STRING[20], REAL[10]) and a cell that says otherwise are a problem; a Length cell sizes only a
// string.  count is the count where neither gives one (1, or --count).
struct TagType {
    std::optional<ground::TypeShape> shape; // with its count set
    std::string problem;                    // empty with no shape: the text names no type
};
[[nodiscard]] TagType tagTypeOf(std::string_view typeText, const CellSizes &cells, std::uint32_t count);

// The driver's view of a type text, as lint and the commands of the driver's data types judge an
// address: a data type number (0 to 255) as it is, a name by its size, string[20] as 10 single
// registers, REAL[10] as 10 items.  The row's cells and count apply as tagTypeOf takes them.
// unknown when the text names no type (the caller names it as it names any unknown type);
// problem for a type with a bad size or a string without a length.
struct DriverType {
    std::uint8_t dataType = 1;
    std::uint64_t items = 1;
    bool unknown = false;
    std::string problem;
};
[[nodiscard]] DriverType driverType(std::string_view text, const CellSizes &cells, std::uint32_t count);

// The message of a string type without its length.
inline constexpr std::string_view stringLengthProblem = "a string needs its length: string[N], or a Length column";

} // namespace rtuaddr::plan
