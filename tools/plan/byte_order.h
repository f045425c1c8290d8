// The order of a value's bytes in its registers, and the one table of its names: the four letter
// orders, --word-order's high-first and low-first, and the words of other tools' exports (Big
// Endian, Word Swap, Low Word First, ...).  A list may give the order in two cells, a Byte Order
// and a Word Order, which together make one order or disagree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::plan {

// The order of a value's bytes in its registers, A the most significant byte of a number (or the
// first character of a string).  For a 32-bit value ABCD holds AB in the register at the lower
// address and CD in the next; a 16-bit value is AB or, byte-swapped, BA; a 64-bit value
// ABCDEFGH goes the same way (CDAB: GH EF CD AB).  A string's characters always go on from
// register to register: only the byte swap (BADC, DCBA) applies to them.
enum class ByteOrder : std::uint8_t {
    Abcd, // big-endian: high word first, high byte first in each register
    Badc, // high word first, the bytes of each register swapped
    Cdab, // low word first, high byte first in each register
    Dcba, // little-endian: low word first, the bytes of each register swapped
};

[[nodiscard]] constexpr bool highWordFirst(ByteOrder order) noexcept {
    return order == ByteOrder::Abcd || order == ByteOrder::Badc;
}
[[nodiscard]] constexpr bool bytesSwapped(ByteOrder order) noexcept {
    return order == ByteOrder::Badc || order == ByteOrder::Dcba;
}

// What a name says of the two halves of an order: whether the low word comes first, whether the
// bytes of each register are swapped; Unsaid where the name says nothing of it (Byte Swap says
// nothing of the words, and alone means the words as on the wire: BADC).
enum class OrderFact : std::uint8_t { Unsaid, No, Yes };

// Columns:
//   name        as exports write it; compared in any case, blanks, "_" and "-" ignored
//   lowFirst    the low word first (CDAB, DCBA)
//   swapped     the bytes of each register swapped (BADC, DCBA)
//   endian      an endianness word (Big Endian, Little Endian): beside a Word Order cell, a Byte
//               Order cell that says it speaks of the bytes in a register, and a Word Order cell
//               of the words
struct OrderName {
    std::string_view name;
    OrderFact lowFirst;
    OrderFact swapped;
    bool endian = false;
};

// clang-format off
inline constexpr std::array<OrderName, 19> orderNameTable{{
    {.name = "ABCD",                    .lowFirst = OrderFact::No,     .swapped = OrderFact::No    },
    {.name = "BADC",                    .lowFirst = OrderFact::No,     .swapped = OrderFact::Yes   },
    {.name = "CDAB",                    .lowFirst = OrderFact::Yes,    .swapped = OrderFact::No    },
    {.name = "DCBA",                    .lowFirst = OrderFact::Yes,    .swapped = OrderFact::Yes   },
    {.name = "high-first",              .lowFirst = OrderFact::No,     .swapped = OrderFact::Unsaid}, // --word-order
    {.name = "low-first",               .lowFirst = OrderFact::Yes,    .swapped = OrderFact::Unsaid}, // --word-order
    {.name = "High Word First",         .lowFirst = OrderFact::No,     .swapped = OrderFact::Unsaid},
    {.name = "Low Word First",          .lowFirst = OrderFact::Yes,    .swapped = OrderFact::Unsaid},
    {.name = "First Word Low",          .lowFirst = OrderFact::Yes,    .swapped = OrderFact::Unsaid}, // OPC servers
    {.name = "Word Swap",               .lowFirst = OrderFact::Yes,    .swapped = OrderFact::Unsaid},
    {.name = "Swap Words",              .lowFirst = OrderFact::Yes,    .swapped = OrderFact::Unsaid},
    {.name = "Byte Swap",               .lowFirst = OrderFact::Unsaid, .swapped = OrderFact::Yes   },
    {.name = "Swap Bytes",              .lowFirst = OrderFact::Unsaid, .swapped = OrderFact::Yes   },
    {.name = "Byte and Word Swap",      .lowFirst = OrderFact::Yes,    .swapped = OrderFact::Yes   },
    {.name = "Big Endian",              .lowFirst = OrderFact::No,     .swapped = OrderFact::No,     .endian = true},
    {.name = "Little Endian",           .lowFirst = OrderFact::Yes,    .swapped = OrderFact::Yes,    .endian = true},
    // Poll tools' names of the two mixed orders.
    {.name = "Big Endian Byte Swap",    .lowFirst = OrderFact::No,     .swapped = OrderFact::Yes   },
    {.name = "Little Endian Byte Swap", .lowFirst = OrderFact::Yes,    .swapped = OrderFact::No    },
    {.name = "Mid-Little Endian",       .lowFirst = OrderFact::Yes,    .swapped = OrderFact::No    },
}};
// clang-format on

namespace detail {
// Every name says something, and the four letter orders come first in enum order.
constexpr bool orderNamesSaySomething() {
    for (const OrderName &row : orderNameTable) {
        if (row.lowFirst == OrderFact::Unsaid && row.swapped == OrderFact::Unsaid) {
            return false;
        }
    }
    return orderNameTable[0].name == "ABCD" && orderNameTable[1].name == "BADC" && orderNameTable[2].name == "CDAB" &&
           orderNameTable[3].name == "DCBA";
}
} // namespace detail
static_assert(detail::orderNamesSaySomething());

// The row of a name, any case, blanks, "_" and "-" ignored ("big-endian", "WORD_SWAP"); null when
// the table has none.
[[nodiscard]] const OrderName *findOrderName(std::string_view text);

// The order a name gives alone, what it leaves unsaid as on the wire (high word first, bytes as
// sent); empty for a text that is no name of the table.
[[nodiscard]] std::optional<ByteOrder> parseByteOrder(std::string_view text);
// --word-order alone: high-first or low-first.
[[nodiscard]] std::optional<ByteOrder> parseWordOrder(std::string_view text);
[[nodiscard]] std::string_view byteOrderName(ByteOrder order); // "ABCD"

// The order of a row's Byte Order and Word Order cells, either absent, or the reason there is
// none: a cell that names no order, or two that disagree (ABCD beside low-first).  Empty order and
// problem: the row has neither cell.
struct RowOrder {
    std::optional<ByteOrder> order;
    std::string problem;
};
[[nodiscard]] RowOrder rowOrder(std::optional<std::string_view> byteOrderCell,
                                std::optional<std::string_view> wordOrderCell);

// The names a byte order cell takes, for its message: "ABCD, BADC, CDAB, DCBA, high-first, ...".
[[nodiscard]] std::string orderNameList();

} // namespace rtuaddr::plan
