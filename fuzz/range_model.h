// A plain model of the device-range rows and of the walk that finds the row accepting an address
// number, written straight from the five-digit reference numbering so that the harnesses can tell
// what the library must answer.  Deliberately simple and slow; it shares no code with the library.
#pragma once

#include "fuzz_support.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rtuaddrfuzz {

struct ModelRow {
    char prefix;
    std::uint8_t code;
    std::uint32_t wordMin, wordMax, bitMin, bitMax;
};

inline constexpr std::array<ModelRow, 2> modelWordRows{{
    {'W', 0x00, 40001, 65535, 0, 0}, // holding registers
    {'W', 0x01, 30001, 40000, 0, 0}, // input registers
}};
inline constexpr std::array<ModelRow, 4> modelBitRows{{
    {'W', 0x80, 40001, 65535, 0, 15},   // bits of holding registers
    {'W', 0x81, 30001, 40000, 0, 15},   // bits of input registers
    {'B', 0x82, 0, 0, 1, 10000},        // coils
    {'B', 0x83, 0, 0, 10001, 20000},    // discrete inputs
}};

struct ModelAccept {
    std::size_t row;
    std::uint8_t code;
    std::uint64_t word;
    std::uint64_t bit;
    std::uint32_t wordMin, wordMax, bitMin, bitMax; // bounds the row was judged by
};

// The walk: rows whose prefix begins deviceText, in table order; a malformed number ends the walk at
// the first candidate, a number outside a row's bounds passes on.  joinAreas judges the first row of
// each adjacent pair by the bounds of the whole pair (the conversion's view).
[[nodiscard]] inline std::optional<ModelAccept> modelResolve(std::string_view deviceText, std::string_view number,
                                                             bool isWord, bool joinAreas = false) {
    const std::size_t rowCount = isWord ? modelWordRows.size() : modelBitRows.size();
    const ModelRow *rows = isWord ? modelWordRows.data() : modelBitRows.data();
    for (std::size_t i = 0; i < rowCount; ++i) {
        const ModelRow &row = rows[i];
        if (deviceText.empty() || deviceText.front() != row.prefix) {
            continue;
        }
        std::uint64_t word = 0;
        std::uint64_t bit = 0;
        if (!isWord && i < 2) {
            const std::size_t dot = number.find('.');
            if (dot == std::string_view::npos || dot < 1 || dot > 5) {
                return std::nullopt;
            }
            const std::size_t bitLength = number.size() - dot - 1;
            if (bitLength < 1 || bitLength > 2 || !allDigits(number.substr(0, dot)) ||
                !allDigits(number.substr(dot + 1))) {
                return std::nullopt;
            }
            word = digitsValue(number.substr(0, dot));
            bit = digitsValue(number.substr(dot + 1));
        } else {
            if (number.empty() || number.size() > 5 || !allDigits(number)) {
                return std::nullopt;
            }
            (isWord ? word : bit) = digitsValue(number);
        }
        ModelAccept accept{i, row.code, word, bit, row.wordMin, row.wordMax, row.bitMin, row.bitMax};
        if (joinAreas && i == 0) {
            accept.wordMin = rows[1].wordMin;
        }
        if (joinAreas && !isWord && i == 2) {
            accept.bitMax = rows[3].bitMax;
        }
        if (word >= accept.wordMin && word <= accept.wordMax && bit >= accept.bitMin && bit <= accept.bitMax) {
            return accept;
        }
    }
    return std::nullopt;
}

} // namespace rtuaddrfuzz

namespace rtuaddrfuzz {

struct ModelPosition {
    std::uint64_t word;
    std::uint64_t bit;
};

// A move by n registers (word devices) or n bits (bit devices) inside the accepting row's bounds,
// carrying between bit and register for register bits (16 bits a register).  Exact arithmetic.
[[nodiscard]] inline std::optional<ModelPosition> modelMove(const ModelAccept &at, bool isWord, std::uint64_t n,
                                                            bool forward) {
    constexpr std::uint64_t span = 16;
    ModelPosition to{at.word, at.bit};
    if (forward) {
        if (isWord) {
            if (n > at.wordMax - at.word) {
                return std::nullopt;
            }
            to.word += n;
        } else if (n <= at.bitMax - at.bit) {
            to.bit += n;
        } else {
            if (at.row >= 2) {
                return std::nullopt;
            }
            const std::uint64_t total = at.bit + n;
            if (total / span > at.wordMax - at.word) {
                return std::nullopt;
            }
            to.word += total / span;
            to.bit = total % span;
        }
        return to;
    }
    if (isWord) {
        if (n > at.word - at.wordMin) {
            return std::nullopt;
        }
        to.word -= n;
    } else if (n <= at.bit - at.bitMin) {
        to.bit -= n;
    } else {
        if (at.row >= 2) {
            return std::nullopt;
        }
        const std::uint64_t borrow = (n - at.bit + span - 1) / span;
        if (borrow > at.word - at.wordMin) {
            return std::nullopt;
        }
        to.word -= borrow;
        to.bit = (at.bit + span - n % span) % span;
    }
    return to;
}

} // namespace rtuaddrfuzz
