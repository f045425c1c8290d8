// One pass over an address text that finds its separators and its end.
//
// An address is read by index from a few separators: the link part ends at the first "#", the
// station part at the first "@" behind it, the register number at the first "." of the number.
// The encoder reads a link part of its own in front of such an address, so an address text may
// have two link parts: the first two "#"s split it into up to three stretches, and the scan
// keeps, for the start of each stretch, the first "@" and the first "." behind it.  It walks
// the text once, up to its NUL, in place of a length count and a search per separator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rtuaddr {

inline constexpr std::size_t noPosition = std::string_view::npos;

// Stretches of an address text: before the first "#", between the first and the second, and
// after the second (further "#"s are plain characters there).
inline constexpr std::size_t stretchCount = 3;

struct SeparatorScan {
    std::size_t length;                        // characters before the NUL
    std::array<std::size_t, 2> hash;           // first and second "#"; noPosition when absent
    std::array<std::size_t, stretchCount> at;  // first "@" from the start of each stretch, or noPosition
    std::array<std::size_t, stretchCount> dot; // first "." from the start of each stretch, or noPosition
    std::size_t dotAfterAt;                    // first "." behind the first "@" of the text
};

// Records a separator at position i, found in stretch: it is the first behind the start of
// that stretch and of every earlier one that has none yet (a separator behind a later start
// lies behind every earlier start too).
constexpr void noteFirst(std::array<std::size_t, stretchCount> &positions, std::size_t stretch,
                         std::size_t i) noexcept {
    for (std::size_t k = stretch + 1; k-- > 0 && positions[k] == noPosition;) {
        positions[k] = i;
    }
}

[[nodiscard]] constexpr char upperCase(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// What the scan sees in a byte: most bytes are plain characters.
enum class ScanClass : std::uint8_t { Plain, End, Hash, At, Dot };

// One look-up a byte: the class in the high byte, the upper-case form of the byte in the low.
inline constexpr std::array<std::uint16_t, 256> scanEntries = [] {
    std::array<std::uint16_t, 256> entries{};
    for (std::size_t c = 0; c != entries.size(); ++c) {
        ScanClass kind = ScanClass::Plain;
        switch (c) {
        case '\0':
            kind = ScanClass::End;
            break;
        case '#':
            kind = ScanClass::Hash;
            break;
        case '@':
            kind = ScanClass::At;
            break;
        case '.':
            kind = ScanClass::Dot;
            break;
        default:
            break;
        }
        const auto upper = static_cast<unsigned char>(upperCase(static_cast<char>(static_cast<unsigned char>(c))));
        entries[c] = static_cast<std::uint16_t>((static_cast<unsigned>(kind) << 8U) | upper);
    }
    return entries;
}();

// Where a scanned text ends.
enum class TextEnd : std::uint8_t {
    Nul,  // at its NUL, as the host's texts do
    Size, // after the given number of characters, as a view does; a NUL there is a character
};

// Scans text up to its end.  With upperCaseText set it also upper-cases "a" to "z" in place, in
// the same pass, as the encoder reads its text; all other bytes stay.
template <bool upperCaseText, TextEnd end, typename Char>
[[nodiscard]] constexpr SeparatorScan scanSeparators(Char *text, std::size_t size) noexcept {
    SeparatorScan scan{
        .length = 0,
        .hash = {noPosition,  noPosition},
        .at = { noPosition, noPosition, noPosition},
        .dot = { noPosition, noPosition, noPosition},
        .dotAfterAt = noPosition
    };
    std::size_t stretch = 0;
    bool seenAt = false;
    std::size_t i = 0;
    for (;; ++i) {
        if constexpr (end == TextEnd::Size) {
            if (i == size) {
                break;
            }
        }
        const std::uint16_t entry = scanEntries[static_cast<unsigned char>(text[i])];
        if constexpr (upperCaseText) {
            text[i] = static_cast<char>(entry & 0xFFU);
        }
        if (entry < 0x100U) {
            continue; // a plain character
        }
        const auto kind = static_cast<ScanClass>(entry >> 8U);
        if (kind == ScanClass::End) {
            if constexpr (end == TextEnd::Nul) {
                break;
            }
        } else if (kind == ScanClass::Hash) {
            if (stretch < scan.hash.size()) {
                scan.hash[stretch++] = i;
            }
        } else if (kind == ScanClass::At) {
            seenAt = true;
            noteFirst(scan.at, stretch, i);
        } else {
            noteFirst(scan.dot, stretch, i);
            if (seenAt && scan.dotAfterAt == noPosition) {
                scan.dotAfterAt = i;
            }
        }
    }
    scan.length = i;
    return scan;
}

// The scan of a host's read-only NUL-terminated text.
[[nodiscard]] constexpr SeparatorScan scanSeparators(const char *text) noexcept {
    return scanSeparators<false, TextEnd::Nul>(text, 0);
}

// The scan of a view: all of its characters, whatever they are.
[[nodiscard]] constexpr SeparatorScan scanSeparators(std::string_view text) noexcept {
    return scanSeparators<false, TextEnd::Size>(text.data(), text.size());
}

} // namespace rtuaddr
