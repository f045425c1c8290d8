// The moved address that GetOffsetAddr must write, computed from the library's parser and the plain
// model of the device-range rows; shared by the offset and the conversion harnesses.
#pragma once

#include "fuzz_support.h"
#include "range_model.h"
#include "rtuaddr.h"

#include <string>
#include <string_view>

namespace rtuaddrfuzz {

inline constexpr std::size_t longestOffsetText = 20;   // longer texts are refused
inline constexpr std::size_t longestOffsetResult = 24; // station part of 17, "@", "B" and five digits

struct Pieces {
    bool parsed;
    std::string station;
    std::string prefix;
    std::string number;
};

// The address pieces as the library's parser gives them, with the default station 1.
inline Pieces piecesOf(std::string_view source, bool isWord) {
    const Buffer text = Buffer::text(source);
    Buffer station(source.size() + 12);
    Buffer prefix(2);
    Buffer number(source.size() + 1);
    Pieces pieces{};
    pieces.parsed = ParseAddress(text.data(), isWord ? 1 : 0, 1, station.data(), prefix.data(), number.data()) == 1;
    if (pieces.parsed) {
        pieces.station = std::string(station.cText());
        pieces.prefix = std::string(prefix.cText());
        pieces.number = std::string(number.cText());
    }
    return pieces;
}

// The text a move of source by count must write, or empty when the move must fail.  joinAreas is
// the conversion's view: adjacent areas joined, the count taken in registers or bits.
inline std::string expectedMove(std::string_view source, std::int32_t dataType, std::uint32_t count, bool forward,
                                bool joinAreas) {
    const std::uint8_t type = static_cast<std::uint8_t>(dataType & 0xFF);
    const bool isWord = type != 0;
    if (count == 0 || source.empty() || source.size() > longestOffsetText) {
        return {};
    }
    const Pieces pieces = piecesOf(source, isWord);
    if (!pieces.parsed) {
        return {};
    }
    const auto row = modelResolve(pieces.prefix, pieces.number, isWord, joinAreas);
    if (!row) {
        return {};
    }
    std::uint64_t n = count;
    if (isWord && !joinAreas) {
        n *= type == 6 ? 4 : type == 2 ? 2 : 1;
    }
    const auto moved = modelMove(*row, isWord, n, forward);
    if (!moved) {
        return {};
    }
    std::string out;
    const std::size_t at = source.find('@');
    if (at != std::string_view::npos && at >= 1) {
        out += pieces.station + "@";
    }
    out += pieces.prefix;
    if (isWord) {
        out += std::to_string(moved->word);
    } else if (row->row < 2) {
        out += std::to_string(moved->word) + "." + std::to_string(moved->bit);
    } else {
        out += std::to_string(moved->bit);
    }
    return out;
}

} // namespace rtuaddrfuzz
