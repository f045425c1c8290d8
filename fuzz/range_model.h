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
    std::uint32_t wordMin;
    std::uint32_t wordMax;
    std::uint32_t bitMin;
    std::uint32_t bitMax;
};

// Holding registers, then input registers.
inline constexpr std::array<ModelRow, 2> modelWordRows = {
    ModelRow{.prefix = 'W', .code = 0x00, .wordMin = 40001, .wordMax = 65535, .bitMin = 0, .bitMax = 0},
    ModelRow{.prefix = 'W', .code = 0x01, .wordMin = 30001, .wordMax = 40000, .bitMin = 0, .bitMax = 0},
};
// Bits of holding registers, bits of input registers, coils, discrete inputs.
inline constexpr std::array<ModelRow, 4> modelBitRows = {
    ModelRow{.prefix = 'W', .code = 0x80, .wordMin = 40001, .wordMax = 65535, .bitMin = 0,     .bitMax = 15   },
    ModelRow{.prefix = 'W', .code = 0x81, .wordMin = 30001, .wordMax = 40000, .bitMin = 0,     .bitMax = 15   },
    ModelRow{.prefix = 'B', .code = 0x82, .wordMin = 0,     .wordMax = 0,     .bitMin = 1,     .bitMax = 10000},
    ModelRow{.prefix = 'B', .code = 0x83, .wordMin = 0,     .wordMax = 0,     .bitMin = 10001, .bitMax = 20000},
};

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
