#include "plan/value_codec.h"

#include "messages/messages.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace rtuaddr::cli {

namespace {

// The registers as one number, the most significant register first.
std::uint64_t joinRegisters(std::span<const std::uint16_t> registers, WordOrder order) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < registers.size(); ++i) {
        const std::size_t index = order == WordOrder::HighFirst ? i : registers.size() - 1 - i;
        value = (value << 16) | registers[index];
    }
    return value;
}

std::vector<std::uint16_t> splitRegisters(std::uint64_t value, std::uint32_t count, WordOrder order) {
    std::vector<std::uint16_t> registers(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // i counts from the least significant register.
        const auto word = static_cast<std::uint16_t>(value >> (16 * i));
        const std::uint32_t index = order == WordOrder::HighFirst ? count - 1 - i : i;
        registers[index] = word;
    }
    return registers;
}

template <typename T> std::string numberText(T value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), result.ptr};
}

template <typename T> std::string floatText(T value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    return numberText(value);
}

template <typename T> std::optional<T> parseWhole(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool isWholeNumber(std::string_view text) {
    if (text.starts_with('+') || text.starts_with('-')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string rangeProblem(ValueType type, std::string_view text, std::string_view low, std::string_view high) {
    std::string problem(text);
    problem.append(" is outside the range of ").append(valueTypeInfo(type).name);
    problem.append(" (").append(low).append(" to ").append(high).append(")");
    return problem;
}

} // namespace

std::optional<WordOrder> parseWordOrder(std::string_view text) {
    if (text == "high-first") {
        return WordOrder::HighFirst;
    }
    if (text == "low-first") {
        return WordOrder::LowFirst;
    }
    return std::nullopt;
}

std::string_view wordOrderName(WordOrder order) {
    return order == WordOrder::HighFirst ? "high-first" : "low-first";
}

std::string boolText(bool value) {
    return value ? "1" : "0";
}

std::string decodeValue(ValueType type, std::span<const std::uint16_t> registers, WordOrder order) {
    const std::uint64_t raw = joinRegisters(registers, order);
    switch (type) {
    case ValueType::Bool:
        return boolText(raw != 0);
    case ValueType::Int16:
        return numberText(static_cast<std::int16_t>(raw));
    case ValueType::Uint16:
        return numberText(static_cast<std::uint16_t>(raw));
    case ValueType::Int32:
        return numberText(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)));
    case ValueType::Uint32:
        return numberText(static_cast<std::uint32_t>(raw));
    case ValueType::Float:
        return floatText(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
    case ValueType::Int64:
        return numberText(static_cast<std::int64_t>(raw));
    case ValueType::Uint64:
        return numberText(raw);
    case ValueType::Double:
        return floatText(std::bit_cast<double>(raw));
    }
    return {};
}

EncodedValue encodeValue(ValueType type, std::string_view text, WordOrder order) {
    const ValueTypeInfo &info = valueTypeInfo(type);
    const std::uint32_t count = std::max<std::uint32_t>(info.registers, 1);
    EncodedValue result;
    if (type == ValueType::Bool) {
        // Spreadsheets write TRUE and FALSE, HMI tools On and Off: the words in any case.
        const auto is = [&](std::string_view word) {
            return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
                       return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
                   });
        };
        if (text == "1" || is("true") || is("on")) {
            result.registers = {1};
        } else if (text == "0" || is("false") || is("off")) {
            result.registers = {0};
        } else {
            result.problem = "a bool is 0 or 1 (or true/false, on/off), not " + quotedText(text);
        }
        return result;
    }
    if (type == ValueType::Float || type == ValueType::Double) {
        double value = 0;
        std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || end != digits.data() + digits.size() ||
            (error != std::errc() && error != std::errc::result_out_of_range)) {
            result.problem = quotedText(text) + " is not a number";
            return result;
        }
        if (error == std::errc::result_out_of_range ||
            (type == ValueType::Float && std::isfinite(value) &&
             std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))) {
            result.problem = rangeProblem(type, text, type == ValueType::Float ? "-3.40282e+38" : "-1.79769e+308",
                                          type == ValueType::Float ? "3.40282e+38" : "1.79769e+308");
            return result;
        }
        const std::uint64_t raw = type == ValueType::Float ? std::bit_cast<std::uint32_t>(static_cast<float>(value))
                                                           : std::bit_cast<std::uint64_t>(value);
        result.registers = splitRegisters(raw, count, order);
        return result;
    }
    if (!isWholeNumber(text)) {
        result.problem = quotedText(text) + " is not a whole number";
        return result;
    }
    const bool isSigned = type == ValueType::Int16 || type == ValueType::Int32 || type == ValueType::Int64;
    const unsigned bits = 16 * count;
    std::uint64_t raw = 0;
    if (isSigned) {
        const auto value = parseWhole<std::int64_t>(text);
        const std::int64_t high =
            bits == 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
        const std::int64_t low = -high - 1;
        if (!value || *value < low || *value > high) {
            result.problem = rangeProblem(type, text, numberText(low), numberText(high));
            return result;
        }
        raw = static_cast<std::uint64_t>(*value);
    } else {
        const auto value = text.starts_with('-') ? std::nullopt : parseWhole<std::uint64_t>(text);
        const std::uint64_t high =
            bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
        if (!value || *value > high) {
            result.problem = rangeProblem(type, text, "0", numberText(high));
            return result;
        }
        raw = *value;
    }
    if (bits < 64) {
        raw &= (std::uint64_t{1} << bits) - 1;
    }
    result.registers = splitRegisters(raw, count, order);
    return result;
}

} // namespace rtuaddr::cli
