// The one pass that measures an address number and reads its decimal pieces.
#include "text/number_reading.h"

#include <gtest/gtest.h>

#include <string>

namespace rtuaddr {
namespace {

constexpr std::size_t none = noPosition;

struct ReadingCase {
    std::string_view text;
    std::size_t length;
    std::size_t dot;
    bool headDigits;
    std::uint32_t headValue; // checked when headDigits
    bool tailDigits;
    std::uint32_t tailValue; // checked when tailDigits
};

std::ostream &operator<<(std::ostream &os, const ReadingCase &c) {
    return os << '"' << c.text << '"';
}

class NumberReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(NumberReadingTest, MeasuresTheNumberAndReadsEachPieceOnce) {
    const auto &c = GetParam();
    const std::string text(c.text);
    // The host's form stops at the NUL, the view's form at the view's end; both must agree.
    for (const NumberReading &reading : {readNumber(text.c_str()), readNumber(std::string_view(text))}) {
        EXPECT_EQ(reading.length, c.length);
        EXPECT_EQ(reading.dot, c.dot);
        EXPECT_EQ(reading.head.allDigits, c.headDigits);
        EXPECT_EQ(reading.tail.allDigits, c.tailDigits);
        if (c.headDigits) {
            EXPECT_EQ(reading.head.value, c.headValue);
        }
        if (c.tailDigits) {
            EXPECT_EQ(reading.tail.value, c.tailValue);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberReadingTest,
    ::testing::Values(
        ReadingCase{"", 0, none, false, 0, false, 0}, ReadingCase{"40001", 5, none, true, 40001, false, 0},
        ReadingCase{"00001", 5, none, true, 1, false, 0}, ReadingCase{"040001", 6, none, true, 40001, false, 0},
        ReadingCase{"40001.15", 8, 5, true, 40001, true, 15}, ReadingCase{"30001.0", 7, 5, true, 30001, true, 0},
        // An empty piece on either side of the "." is not digits.
        ReadingCase{".1", 2, 0, false, 0, true, 1}, ReadingCase{"40001.", 6, 5, true, 40001, false, 0},
        // A stray character spoils only its own piece; a second "." is a stray character.
        ReadingCase{"4000A", 5, none, false, 0, false, 0}, ReadingCase{"4A.15", 5, 2, false, 0, true, 15},
        ReadingCase{"40001.1A", 8, 5, true, 40001, false, 0}, ReadingCase{"400.1.5", 7, 3, true, 400, false, 0},
        ReadingCase{"A.", 2, 1, false, 0, false, 0}, ReadingCase{"-1", 2, none, false, 0, false, 0},
        // Bytes of 0x80 and above are never digits, nor a "." of the number.
        ReadingCase{"1\xB0", 2, none, false, 0, false, 0}, ReadingCase{"123456.1", 8, 6, true, 123456, true, 1}));

TEST(NumberReading, ViewFormCountsANulAsAStrayCharacter) {
    const std::string_view text("12\0.3", 5);
    const NumberReading view = readNumber(text);
    EXPECT_EQ(view.length, 5U);
    EXPECT_EQ(view.dot, 3U);
    EXPECT_FALSE(view.head.allDigits);
    EXPECT_TRUE(view.tail.allDigits);
    EXPECT_EQ(view.tail.value, 3U);

    const NumberReading host = readNumber(text.data());
    EXPECT_EQ(host.length, 2U);
    EXPECT_EQ(host.dot, none);
    EXPECT_TRUE(host.head.allDigits);
    EXPECT_EQ(host.head.value, 12U);
}

// The reading is usable in constant expressions, like the scan of the texts it follows.
static_assert(readNumber(std::string_view("65535.15")).head.value == 65535);
static_assert(readNumber(std::string_view("65535.15")).tail.value == 15);
static_assert(!readNumber(std::string_view("6553x")).head.allDigits);

} // namespace
} // namespace rtuaddr
