/*
 * Converts values between text and 16-bit registers, in both directions. Encoding picks a reader
 * by type, checks the text against the type's range, builds the value's bits as one 64-bit number
 * and cuts it into registers in the byte order asked for; decoding joins the registers again and
 * prints the bits as the type. Strings go around that number and place their bytes in the
 * registers directly, since they can be longer than four registers. There is no shared state, and
 * a failure comes back as text in problem.
 */
#include "plan/value_codec.h"

#include "ground/plain_text.h"
#include "messages/messages.h"
#include "plan/type_shape.h"
#include "plan/value_literals.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::messages;

namespace {

// These two orders swap the two bytes inside each register. Which register comes first is a
// separate question, answered by highWordFirst, and the two together make up the order.
bool swapsBytes(ByteOrder order) {
    return order == ByteOrder::Badc || order == ByteOrder::Dcba;
}

// The shift is done in a wider integer, and the cast drops what went past 16 bits: 0x1234 becomes
// 0x123412, then 0x3412.
std::uint16_t swapped(std::uint16_t word) {
    return static_cast<std::uint16_t>((word << 8U) | (word >> 8U));
}

// The registers as one number, the most significant byte first.
std::uint64_t joinRegisters(std::span<const std::uint16_t> registers, ByteOrder order) {
    // Holds four registers at most; a fifth would push the first out at the top. The registers
    // 0x1234 and 0x5678 give 0x12345678 with the high word first and 0x56781234 with the low word
    // first, before any byte swap.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < registers.size(); ++i) {
        const std::size_t index = highWordFirst(order) ? i : registers.size() - 1 - i;
        const std::uint16_t word = swapsBytes(order) ? swapped(registers[index]) : registers[index];
        value = (value << 16U) | word;
    }
    return value;
}

// The inverse of joinRegisters, so a change to one has to be made in the other. Bits above the
// count registers are dropped. count must not pass 4, or the shift would reach the width of value.
// With the high word first, 0x12345678 puts 0x5678 at index 1 and 0x1234 at index 0.
std::vector<std::uint16_t> splitRegisters(std::uint64_t value, std::uint32_t count, ByteOrder order) {
    std::vector<std::uint16_t> registers(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // i counts from the least significant register.
        const auto word = static_cast<std::uint16_t>(value >> (16 * i));
        const std::uint32_t index = highWordFirst(order) ? count - 1 - i : i;
        registers[index] = swapsBytes(order) ? swapped(word) : word;
    }
    return registers;
}

// to_chars gives the shortest text that reads back as the same value of type T. That is why a
// float has to arrive as a float: 0.1 held in 32 bits prints as 0.1, but widened to a double first
// it would show its rounding digits. to_chars writes no terminator, so the text ends at
// result.ptr.
template <typename T> std::string numberText(T value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), result.ptr};
}

// Sixteen characters hold the hexadecimal digits of any 64-bit value. to_chars writes small
// letters and no leading zeros, so both are mended here: 0x1a with 4 digits becomes 0x001A.
std::string hexText(std::uint64_t value, std::uint32_t digits) {
    std::array<char, 16> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, 16);
    std::string text(buffer.data(), result.ptr);
    std::ranges::transform(text, text.begin(), [](char c) { return c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c; });
    return "0x" + std::string(digits > text.size() ? digits - text.size() : 0, '0') + text;
}

// NaN and the infinities are spelled out here, so that a NaN reads the same whatever its sign and
// payload bits are.
template <typename T> std::string floatText(T value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    return numberText(value);
}

std::string rangeProblem(ValueType type, std::string_view text, std::string_view low, std::string_view high) {
    std::string problem(text);
    problem.append(" is outside the range of ").append(valueTypeInfo(type).name);
    problem.append(" (").append(low).append(" to ").append(high).append(")");
    return problem;
}

// Ignores the case of text by setting bit 0x20, which turns a capital letter into its small one
// and leaves the digits as they are. word itself has to be given in small letters.
bool equalsWord(std::string_view text, std::string_view word) {
    return text.size() == word.size() && std::ranges::equal(text, word, [](char a, char b) {
               return (static_cast<unsigned>(a) | 0x20U) == static_cast<unsigned>(b);
           });
}

// A failed encoding carries no registers, and encodeValues knows it by its problem not being
// empty.
EncodedValue problemOf(std::string problem) {
    return {.registers = {}, .problem = std::move(problem)};
}

// Takes the words first, in any case, then a 0 or 1 written in another radix. A decimal that gets
// past the words, such as 2, is refused.
EncodedValue encodeBool(std::string_view text) {
    for (const std::string_view word : {"1", "true", "on"}) {
        if (equalsWord(text, word)) {
            return {.registers = {1}, .problem = {}};
        }
    }
    for (const std::string_view word : {"0", "false", "off"}) {
        if (equalsWord(text, word)) {
            return {.registers = {0}, .problem = {}};
        }
    }
    const auto number = readWholeNumber(text);
    if (number && !number->negative && number->radix != 10 && number->magnitude && *number->magnitude <= 1) {
        return {.registers = {static_cast<std::uint16_t>(*number->magnitude)}, .problem = {}};
    }
    return problemOf("a bool is 0 or 1 (or true/false, on/off), not " + quotedText(text));
}

EncodedValue encodeFloat(ValueType type, std::string_view text, ByteOrder order) {
    // Caught before the decimal reading, so that a value in another radix is told what is wrong
    // with it instead of being called no number.
    if (const auto number = readWholeNumber(text); number && number->radix != 10) {
        return problemOf("a " + std::string(valueTypeInfo(type).name) + " is written in decimal, not " +
                         quotedText(text));
    }
    double value = 0;
    // from_chars takes a leading minus but no plus, so the plus is taken off here.
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An out-of-range result is let through on purpose: the text is a number, and the next test
    // gives it the message with the limits.
    if (digits.empty() || end != digits.data() + digits.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        return problemOf(quotedText(text) + " is not a number");
    }
    // Has to come before the cast to float, which is undefined for a finite value beyond float's
    // range: 1e39 fits a double but is refused here for a float. An infinity written as such
    // passes, since it is not finite.
    if (error == std::errc::result_out_of_range ||
        (type == ValueType::Float && std::isfinite(value) &&
         std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))) {
        return problemOf(rangeProblem(type, text, type == ValueType::Float ? "-3.40282e+38" : "-1.79769e+308",
                                      type == ValueType::Float ? "3.40282e+38" : "1.79769e+308"));
    }
    // The float's bits lie in the low 32 bits of raw: 1.5 is 0x3FC00000, which splits into the
    // words 0x3FC0 and 0x0000.
    const std::uint64_t raw = type == ValueType::Float ? std::bit_cast<std::uint32_t>(static_cast<float>(value))
                                                       : std::bit_cast<std::uint64_t>(value);
    return {.registers = splitRegisters(raw, valueTypeInfo(type).registers, order), .problem = {}};
}

// Packed BCD: each decimal digit in four bits, 1234 held as 0x1234.
EncodedValue encodeBcd(ValueType type, std::string_view text, ByteOrder order) {
    const std::uint32_t count = valueTypeInfo(type).registers;
    // Four digits fit in each register, so one register ends at 9999 and two at 99999999.
    const std::uint64_t high = count == 1 ? 9'999 : 99'999'999;
    const auto number = readWholeNumber(text);
    if (!number) {
        return problemOf(quotedText(text) + " is not a whole number");
    }
    if (number->radix != 10) {
        return problemOf("a BCD value is written in decimal (1234 is held as 0x1234), not " + quotedText(text));
    }
    // A value without a magnitude counts as out of range. A minus sign is accepted on zero only.
    if (!number->magnitude || *number->magnitude > high || (number->negative && *number->magnitude != 0)) {
        return problemOf(rangeProblem(type, text, "0", numberText(high)));
    }
    std::uint64_t raw = 0;
    std::uint64_t rest = *number->magnitude;
    // Takes the decimal digits from the last to the first, each four bits higher: 1234 adds 4,
    // then 0x30, 0x200 and 0x1000. Zero never enters the loop and stays 0.
    for (unsigned shift = 0; rest != 0; shift += 4, rest /= 10) {
        raw |= (rest % 10) << shift;
    }
    return {.registers = splitRegisters(raw, count, order), .problem = {}};
}

// The length counts bytes, so a character that takes two bytes uses up two of it. A shorter text
// is filled up with zero bytes, and the first of these is where decodeValue stops.
EncodedValue encodeString(std::string_view text, ByteOrder order, std::uint32_t length) {
    if (length == 0) {
        return problemOf(std::string(stringLengthProblem));
    }
    if (text.size() > length) {
        return problemOf(quotedText(text) + " has " + std::to_string(text.size()) + " characters, more than the " +
                         std::to_string(length) + " of string[" + std::to_string(length) + "]");
    }
    std::vector<std::uint16_t> registers(valueRegisters(ValueType::String, length), 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        // The first character of each pair in the high byte, unless the byte order swaps them.
        const bool highByte = (i % 2 == 0) != swapsBytes(order);
        // Each byte is ORed into its half of the word, which relies on the registers starting at
        // zero. "AB" becomes 0x4142, or 0x4241 when the order swaps bytes.
        registers[i / 2] = static_cast<std::uint16_t>(registers[i / 2] | (highByte ? byte << 8U : byte));
    }
    return {.registers = std::move(registers), .problem = {}};
}

// Reads a decimal as a value with a sign and a range, and any other radix as the bit pattern
// itself. For an int16, 65535 is out of range while 0xFFFF is accepted and reads back as -1.
EncodedValue encodeWhole(ValueType type, std::string_view text, ByteOrder order) {
    const std::uint32_t count = valueTypeInfo(type).registers;
    const auto number = readWholeNumber(text);
    if (!number) {
        return problemOf(quotedText(text) + " is not a whole number");
    }
    const bool isSigned = type == ValueType::Int16 || type == ValueType::Int32 || type == ValueType::Int64;
    const unsigned bits = 16 * count;
    // Shifting by 64 would be undefined, so the full width has a mask of its own.
    const std::uint64_t mask = bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    if (number->radix != 10) {
        // The bits of the value, as a register dump shows them: 0xFFFF is -1 as an int16.
        if (number->negative) {
            return problemOf(quotedText(text) +
                             ": a hexadecimal, octal or binary value gives the bits, without a sign");
        }
        if (!number->magnitude || *number->magnitude > mask) {
            return problemOf(quotedText(text) + " has more than the " + std::to_string(bits) + " bits of " +
                             std::string(valueTypeInfo(type).name));
        }
        return {.registers = splitRegisters(*number->magnitude, count, order), .problem = {}};
    }
    std::uint64_t raw = 0;
    if (isSigned) {
        const std::int64_t high =
            bits == 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
        const std::int64_t low = -high - 1;
        // The negative side reaches one further than the positive: for an int16 the limit is
        // 32767, and 32768 behind a minus sign.
        const std::uint64_t limit = static_cast<std::uint64_t>(high) + (number->negative ? 1U : 0U);
        if (!number->magnitude || *number->magnitude > limit) {
            return problemOf(rangeProblem(type, text, numberText(low), numberText(high)));
        }
        // Negates in unsigned arithmetic, where even the lowest int64 does not overflow. For -5
        // this gives 0xFFFFFFFFFFFFFFFB, which the mask below cuts to 0xFFFB for one register.
        raw = number->negative ? (~*number->magnitude + 1) : *number->magnitude;
    } else {
        if (!number->magnitude || *number->magnitude > mask || (number->negative && *number->magnitude != 0)) {
            return problemOf(rangeProblem(type, text, "0", numberText(mask)));
        }
        raw = *number->magnitude;
    }
    return {.registers = splitRegisters(raw & mask, count, order), .problem = {}};
}

} // namespace

// The text is one that encodeBool reads back.
std::string boolText(bool value) {
    return value ? "1" : "0";
}

DecodedValue decodeValue(ValueType type, std::span<const std::uint16_t> registers, ByteOrder order) {
    DecodedValue decoded;
    // Handled before the registers are joined, because a string may have more than the four that
    // fit in raw.
    if (type == ValueType::String) {
        for (std::size_t i = 0; i < 2 * registers.size(); ++i) {
            const std::uint16_t word = registers[i / 2];
            // The same test as in encodeString, so the characters come out in the order they were
            // put in.
            const bool highByte = (i % 2 == 0) != swapsBytes(order);
            const auto byte = static_cast<char>(highByte ? word >> 8U : word & 0xFFU);
            if (byte == '\0') {
                break;
            }
            decoded.text += byte;
        }
        return decoded;
    }
    const std::uint64_t raw = joinRegisters(registers, order);
    switch (type) {
    case ValueType::Bool:
        decoded.text = boolText(raw != 0);
        break;
    case ValueType::Int16:
        // The cast keeps the low 16 bits and reads them as signed: 0xFFFB prints as -5.
        decoded.text = numberText(static_cast<std::int16_t>(raw));
        break;
    case ValueType::Uint16:
        decoded.text = numberText(static_cast<std::uint16_t>(raw));
        break;
    case ValueType::Int32:
        decoded.text = numberText(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)));
        break;
    case ValueType::Uint32:
        decoded.text = numberText(static_cast<std::uint32_t>(raw));
        break;
    case ValueType::Float:
        // bit_cast needs both types to be the same size, so raw is narrowed to 32 bits first.
        decoded.text = floatText(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
        break;
    case ValueType::Int64:
        decoded.text = numberText(static_cast<std::int64_t>(raw));
        break;
    case ValueType::Uint64:
        decoded.text = numberText(raw);
        break;
    case ValueType::Double:
        decoded.text = floatText(std::bit_cast<double>(raw));
        break;
    case ValueType::Bcd16:
    case ValueType::Bcd32: {
        std::uint64_t value = 0;
        // Starts at the top digit, a shift of 12 for one register and 28 for two. 0x1234 builds up
        // 1, 12, 123, 1234, while 0x12A4 stops at A with a problem and leaves the text empty.
        for (int shift = static_cast<int>(16 * registers.size()) - 4; shift >= 0; shift -= 4) {
            const std::uint64_t digit = (raw >> static_cast<unsigned>(shift)) & 0xFU;
            if (digit > 9) {
                decoded.problem = hexText(raw, static_cast<std::uint32_t>(4 * registers.size())) +
                                  " is no BCD number: each hexadecimal digit must be 0 to 9";
                return decoded;
            }
            value = value * 10 + digit;
        }
        decoded.text = numberText(value);
        break;
    }
    case ValueType::String:
        break;
    }
    return decoded;
}

// A bool takes no byte order, as it is one word of 0 or 1, and length matters only to a string.
// The whole-number types leave the switch for the shared return.
EncodedValue encodeValue(ValueType type, std::string_view text, ByteOrder order, std::uint32_t length) {
    switch (type) {
    case ValueType::Bool:
        return encodeBool(text);
    case ValueType::Float:
    case ValueType::Double:
        return encodeFloat(type, text, order);
    case ValueType::Bcd16:
    case ValueType::Bcd32:
        return encodeBcd(type, text, order);
    case ValueType::String:
        return encodeString(text, order, length);
    case ValueType::Int16:
    case ValueType::Uint16:
    case ValueType::Int32:
    case ValueType::Uint32:
    case ValueType::Int64:
    case ValueType::Uint64:
        break;
    }
    return encodeWhole(type, text, order);
}

EncodedValue encodeValues(ValueType type, std::uint32_t length, std::uint32_t count, std::string_view text,
                          ByteOrder order) {
    // A single value is not split, so a string may hold commas; in an array a comma always ends
    // the item. A count of 0 is treated as 1.
    if (count <= 1) {
        return encodeValue(type, text, order, length);
    }
    EncodedValue all;
    std::uint32_t given = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = text.find(',', from);
        const std::string_view item =
            trimBlanks(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
        ++given;
        // Items beyond count are counted but not encoded, so the message at the end can say how
        // many were given. A trailing comma counts as one more, empty item.
        if (given <= count) {
            EncodedValue one = encodeValue(type, item, order, length);
            if (!one.problem.empty()) {
                // Positions start at 1. A bad item is reported before a wrong number of items, as
                // it ends the loop at once.
                return problemOf("value " + std::to_string(given) + ": " + one.problem);
            }
            all.registers.insert(all.registers.end(), one.registers.begin(), one.registers.end());
        }
        if (comma == std::string_view::npos) {
            break;
        }
        from = comma + 1;
    }
    if (given != count) {
        return problemOf("an array of " + std::to_string(count) + " takes " + std::to_string(count) +
                         " values separated by commas, not " + std::to_string(given));
    }
    return all;
}

} // namespace rtuaddr::plan
