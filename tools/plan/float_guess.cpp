/*
 * Tries two registers as a float in four byte orders and keeps a result only if exactly one order
 * passes plausible, which relies on a wrong order mostly giving a number of extreme size or many
 * digits.
 */
#include "plan/float_guess.h"

#include "plan/value_codec.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;

namespace {

// Significant digits of the shortest text that reads back as the float ("2.5": 2, "1.0000001": 8).
int significantDigits(float value) {
    std::array<char, 32> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    int digits = 0;
    // Scientific form has no leading zeros, so 0.0025 is "2.5e-03" and counts 2; stopping at the e
    // leaves the exponent's digits out.
    for (const char *c = buffer.data(); c != written.ptr && *c != 'e'; ++c) {
        digits += *c >= '0' && *c <= '9' ? 1 : 0;
    }
    return digits;
}

bool plausible(float value) {
    const float magnitude = std::fabs(value);
    return std::isnormal(value) && magnitude >= 1e-3F && magnitude <= 1e7F && significantDigits(value) <= 6;
}

} // namespace

std::optional<FloatGuess> guessFloat(std::uint16_t first, std::uint16_t second) {
    std::optional<FloatGuess> found;
    const std::array<std::uint16_t, 2> registers{first, second};
    for (const ByteOrder order : {ByteOrder::Abcd, ByteOrder::Badc, ByteOrder::Cdab, ByteOrder::Dcba}) {
        // The bytes 40 20 00 00 are 2.5 as they stand; swapped within each register they give
        // about 1.6e-19, and the other two orders give denormals, so one order remains.
        const DecodedValue decoded = decodeValue(ValueType::Float, registers, order);
        float value = 0;
        const auto [end, error] =
            std::from_chars(decoded.text.data(), decoded.text.data() + decoded.text.size(), value);
        if (error != std::errc() || end != decoded.text.data() + decoded.text.size() || !plausible(value)) {
            continue;
        }
        // Orders that give the same number also count as two, as they do when both registers are
        // equal.
        if (found) {
            return std::nullopt; // two orders read as numbers: the registers do not say which
        }
        found = FloatGuess{.order = order, .value = decoded.text};
    }
    return found;
}

} // namespace rtuaddr::plan
