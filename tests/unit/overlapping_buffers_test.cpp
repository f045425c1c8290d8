// Output buffers that share bytes with the host's own text, a few bytes before or behind it (a
// host that parses or moves an address inside one buffer).  Under AddressSanitizer a copy that
// is not memmove-safe on such buffers is reported; here each result is also compared with what
// a buffer of its own receives.
#include "rtuaddr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace {

// Distances of the output from the text, in bytes; 0, the in-place call, is covered elsewhere.
constexpr std::array<int, 6> shifts{-3, -2, -1, 1, 2, 3};

// One host buffer with the text in its middle, room on both sides and a sentinel everywhere else.
struct Arena {
    static constexpr std::size_t textAt = 32;
    std::array<char, 96> bytes{};

    explicit Arena(std::string_view text) {
        bytes.fill('~');
        std::memcpy(bytes.data() + textAt, text.data(), text.size());
        bytes[textAt + text.size()] = '\0';
    }
    char *text() { return bytes.data() + textAt; }
    char *at(int shift) { return bytes.data() + static_cast<std::ptrdiff_t>(textAt) + shift; }
};

struct MoveCase {
    const char *text;
    int32_t dataType;
    uint32_t count;
    int32_t isForward;
    friend std::ostream &operator<<(std::ostream &out, const MoveCase &c) {
        return out << c.text << " type " << c.dataType << (c.isForward != 0 ? " + " : " - ") << c.count;
    }
};

// Moves that lengthen, keep and shorten the text, with and without a station part, and refusals.
constexpr std::array<MoveCase, 7> moveCases{
    {
     {"W40001", 1, 1, 1},
     {"007@W40001", 1, 1, 1},
     {"2#5@W40001", 1, 1, 1},
     {"B00001", 0, 1, 1},
     {"W40001.15", 0, 1, 1},
     {"1@2#W40002.3", 0, 20, 0},
     {"W65535", 1, 1, 1},
     }
};

// What a buffer of its own holds after the move: the bytes up to the longer of the text and
// the result, with their NULs.
std::string ownBufferMove(const MoveCase &c, int32_t &result) {
    std::array<char, 64> out{};
    out.fill('~');
    result = GetOffsetAddr(c.text, c.dataType, c.count, c.isForward, out.data());
    const std::size_t length = std::max(std::strlen(c.text), std::strlen(out.data())) + 1;
    return {out.data(), length};
}

TEST(OverlappingBuffers, OffsetAddressLeavesWhatAnOwnBufferHolds) {
    for (const MoveCase &c : moveCases) {
        int32_t expected = 0;
        const std::string own = ownBufferMove(c, expected);
        for (const int shift : shifts) {
            SCOPED_TRACE(::testing::Message() << c << ", result buffer " << shift << " bytes from the text");
            Arena arena(c.text);
            EXPECT_EQ(GetOffsetAddr(arena.text(), c.dataType, c.count, c.isForward, arena.at(shift)), expected);
            EXPECT_EQ(std::string(arena.at(shift), own.size()), own);
        }
    }
}

TEST(OverlappingBuffers, ConversionLeavesWhatAnOwnBufferHolds) {
    struct ConvertCase {
        const char *from;
        const char *to;
        const char *base;
        int32_t dataType;
    };
    // A shorter result, a moved station part, a distance of 0 and a move that does not fit.
    constexpr std::array<ConvertCase, 4> cases{
        {
         {"B1", "B2", "B00001", 0},
         {"W40001", "W40011", "12@W40101", 1},
         {"W40001", "W40001", "W40101", 1},
         {"W40001", "W40011", "W65530", 1},
         }
    };
    for (const ConvertCase &c : cases) {
        std::array<char, 64> out{};
        out.fill('~');
        const int32_t expected = ConvertAddress(c.from, c.to, c.base, out.data(), c.dataType);
        const std::string own(out.data(), std::max(std::strlen(c.base), std::strlen(out.data())) + 1);
        for (const int shift : shifts) {
            SCOPED_TRACE(::testing::Message() << c.base << ", result buffer " << shift << " bytes from it");
            Arena arena(c.base);
            EXPECT_EQ(ConvertAddress(c.from, c.to, arena.text(), arena.at(shift), c.dataType), expected);
            EXPECT_EQ(std::string(arena.at(shift), own.size()), own);
        }
    }
}

// The parse writes the station text, the prefix and the number text in turn, each moved as
// memmove moves it from the text as it stands then: a station text written over the number's
// characters is what the number text then holds.
TEST(OverlappingBuffers, ParseWritesEachPieceFromTheTextAsItStands) {
    struct ParseCase {
        const char *text;
        int32_t isWord;
    };
    // A station part, a default station, a long bit number and a word number that is too long.
    constexpr std::array<ParseCase, 4> cases{
        {{"12@W40001", 1}, {"W40001", 1}, {"1#007@B1234567", 0}, {"W400012", 1}}
    };
    for (const ParseCase &c : cases) {
        std::array<char, 32> station{};
        std::array<char, 32> prefix{};
        std::array<char, 32> number{};
        const int32_t expected = ParseAddress(c.text, c.isWord, 1, station.data(), prefix.data(), number.data());
        const std::size_t textLength = std::strlen(c.text);
        const std::size_t numberLength = std::strlen(number.data());
        for (const int shift : shifts) {
            SCOPED_TRACE(::testing::Message() << c.text << ", output " << shift << " bytes from the text");
            {
                // The station text over the text: the model moves the same bytes in turn.
                Arena arena(c.text);
                Arena model(c.text);
                std::array<char, 32> numberOut{};
                EXPECT_EQ(ParseAddress(arena.text(), c.isWord, 1, arena.at(shift), prefix.data(), numberOut.data()),
                          expected);
                std::memmove(model.at(shift), station.data(), std::strlen(station.data()) + 1);
                const std::string modelNumber(model.text() + textLength - numberLength, numberLength);
                EXPECT_EQ(std::string(arena.at(shift)), std::string(station.data()));
                EXPECT_EQ(std::string(numberOut.data(), numberLength), modelNumber);
                EXPECT_EQ(numberOut[numberLength], '\0');
            }
            {
                // The number text over the text: written last, it is the number as written.
                Arena arena(c.text);
                std::array<char, 32> stationOut{};
                EXPECT_EQ(ParseAddress(arena.text(), c.isWord, 1, stationOut.data(), prefix.data(), arena.at(shift)),
                          expected);
                EXPECT_STREQ(stationOut.data(), station.data());
                EXPECT_STREQ(arena.at(shift), number.data());
            }
        }
    }
}

} // namespace
