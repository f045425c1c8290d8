// The pieces that every notation's translation is built from: the four Modbus data areas as
// references number them, and the translations of an item of an area, a reference and a 0-based
// protocol address, with the forms that name no address of the driver.
#pragma once

#include "notation/notation.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::notation::notation_parts {

// The four Modbus data areas as the references number them, and where each lies in the
// driver's addresses: reference n (1-based) of an area is the driver's address firstNumber + n,
// up to lastCount items.
struct ReferenceArea {
    char digit;            // the area digit of a reference
    std::string_view item; // "holding register"
    char device;           // the driver's device letter
    std::uint32_t base;    // the driver's number of item 0 (0-based), minus 1
    std::uint32_t count;   // items the driver has in the area
    bool registers;
};

inline constexpr std::array<ReferenceArea, 4> referenceAreas{
    {
     {.digit = '0', .item = "coil", .device = 'B', .base = 0, .count = 10000, .registers = false},
     {.digit = '1', .item = "discrete input", .device = 'B', .base = 10000, .count = 10000, .registers = false},
     {.digit = '3', .item = "input register", .device = 'W', .base = 30000, .count = 10000, .registers = true},
     {.digit = '4', .item = "holding register", .device = 'W', .base = 40000, .count = 25535, .registers = true},
     }
};

// The area of a reference's first digit; null for a digit that begins none.
[[nodiscard]] const ReferenceArea *areaOfDigit(char digit);

// The area that a function code reads or writes, by the area table; mask write (0x16) is left
// out, as no tag list numbers a register bit by it.
[[nodiscard]] const ReferenceArea *areaOfFunction(std::uint64_t code);

// A text of the given form that names no address of the driver, and why.
[[nodiscard]] Translation noEquivalent(std::string form, std::string message);

// Item n (1-based) of an area, with an optional bit, as the driver writes it.
[[nodiscard]] Translation areaItem(std::string_view prefix, std::string_view text, const ReferenceArea &area,
                                   std::uint64_t n, std::optional<std::string_view> bit, std::string form);

// A text in no notation the translator knows.
[[nodiscard]] Translation unknown(std::string_view text);

// A reference: the area digit, then the 1-based number.
[[nodiscard]] Translation reference(std::string_view prefix, std::string_view text, std::string_view digits,
                                    std::optional<std::string_view> bit, std::string form);

// A 0-based protocol address of an area.
[[nodiscard]] Translation protocolAddress(std::string_view prefix, std::string_view text, std::string_view addressText,
                                          const ReferenceArea &area, std::optional<std::string_view> bit,
                                          std::string form);

} // namespace rtuaddr::notation::notation_parts
