// The text and number routines that take address texts apart by index.
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <array>

namespace rtuaddr {
namespace {

TEST(FindChar, CountsFromStartOfWholeText) {
    EXPECT_EQ(findChar("1#2@W40001", '@', 0), 3);
    EXPECT_EQ(findChar("1#2@W40001", '@', 4), -1);
    EXPECT_EQ(findChar("1#2@W40001", '@', 3), 3);
    EXPECT_EQ(findChar("", '@', 0), -1);
}

TEST(FindText, FindsPatternAtOrAfterIndex) {
    EXPECT_EQ(findText("W40001", "W", 0), 0);
    EXPECT_EQ(findText("W40001", "B", 0), -1);
    EXPECT_EQ(findText("2@W40001", "W", 2), 2);
    EXPECT_EQ(findText("", "W", 0), -1);
    EXPECT_EQ(findText("", "", 0), 0);
    EXPECT_EQ(findText("W40001", "", 3), 3);
}

TEST(CopySubstring, RefusesSpanPastEnd) {
    std::string_view piece = "untouched";
    EXPECT_TRUE(copySubstring("W40001", 1, 5, piece));
    EXPECT_EQ(piece, "40001");
    piece = "untouched";
    EXPECT_FALSE(copySubstring("W40001", 1, 6, piece));
    EXPECT_EQ(piece, "untouched");
    EXPECT_TRUE(copySubstring("W40001", 6, 0, piece));
    EXPECT_EQ(piece, "");
}

struct RadixCase {
    std::string_view text;
    std::int32_t from;
    std::int32_t count;
    std::int32_t radix;
    bool expected;
};

std::ostream &operator<<(std::ostream &os, const RadixCase &c) {
    return os << '"' << c.text << "\" from " << c.from << " count " << c.count << " radix " << c.radix;
}

class IsRadixTextTest : public ::testing::TestWithParam<RadixCase> {};

TEST_P(IsRadixTextTest, JudgesEveryCharacterOfTheSpan) {
    const auto &c = GetParam();
    EXPECT_EQ(isRadixText(c.text, c.from, c.count, c.radix), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Spans, IsRadixTextTest,
                         ::testing::Values(RadixCase{"", 0, 0, 10, false},    // empty text: 0 even for count 0
                                           RadixCase{"x", 0, 0, 10, true},    // count 0 on a non-empty text
                                           RadixCase{"x", 0, 0, 2, true},     // count 0 also for a radix without digits
                                           RadixCase{"1", 0, 1, 2, false},    // radix 2 has no digits
                                           RadixCase{"8", 0, 1, 8, false},    //
                                           RadixCase{"9", 0, 1, 8, false},    //
                                           RadixCase{"7", 0, 1, 8, true},     //
                                           RadixCase{"aAfF", 0, 4, 16, true}, //
                                           RadixCase{"g", 0, 1, 16, false},   //
                                           RadixCase{"40001", 0, 5, 10, true},   //
                                           RadixCase{"40001", 0, 6, 10, false},  // the NUL is no digit
                                           RadixCase{"4000A", 0, 5, 10, false},  //
                                           RadixCase{"W40001", 1, 5, 10, true},  //
                                           RadixCase{"\xB9", 0, 1, 10, false})); // bytes >= 0x80 are never digits

TEST(DigitValue, CountsHexLettersAndNothingElse) {
    EXPECT_EQ(digitValue('0'), 0);
    EXPECT_EQ(digitValue('9'), 9);
    EXPECT_EQ(digitValue('A'), 10);
    EXPECT_EQ(digitValue('f'), 15);
    EXPECT_EQ(digitValue('.'), 0);
    EXPECT_EQ(digitValue(' '), 0);
    EXPECT_EQ(digitValue('\xB5'), 0);
    EXPECT_EQ(digitValue('G'), 0);
}

TEST(ParseRadixText, TakesRadixFromFormatAndCountsEveryCharacter) {
    EXPECT_EQ(parseRadixText("40001", "%04d"), 40001U);
    EXPECT_EQ(parseRadixText("", "%04d"), 0U);
    EXPECT_EQ(parseRadixText("1.5", "%04d"), 105U); // "." counts 0 but still multiplies
    EXPECT_EQ(parseRadixText("FF", "%X"), 255U);
    EXPECT_EQ(parseRadixText("17", "%o"), 15U);
    EXPECT_EQ(parseRadixText("A", "%d"), 10U);         // no character is checked against the radix
    EXPECT_EQ(parseRadixText("4294967296", "%d"), 0U); // wraps modulo 2^32
}

TEST(DecimalConversion, SkipsWhiteSpaceTakesOneSignStopsAtNonDigit) {
    EXPECT_EQ(decimalValue(""), 0);
    EXPECT_EQ(decimalValue(" 7"), 7);
    EXPECT_EQ(decimalValue("\t\n\v\f\r 7"), 7);
    EXPECT_EQ(decimalValue("-3"), -3);
    EXPECT_EQ(decimalValue("+3"), 3);
    EXPECT_EQ(decimalValue("12ab"), 12);
    EXPECT_EQ(decimalValue("1#2"), 1);
    EXPECT_EQ(decimalValue("--3"), 0);
    EXPECT_EQ(decimalValue("\xA0"
                           "7"),
              0); // 0xA0 is no white space
}

TEST(DecimalConversion, WideValueNeverWrapsIntoRange) {
    EXPECT_EQ(decimalValueWide("4294967297"), 4294967297LL);
    EXPECT_EQ(decimalValueWide("65536"), 65536);
    EXPECT_GT(decimalValueWide("99999999999999999999999999"), 255);
    EXPECT_LT(decimalValueWide("-99999999999999999999999999"), 0);
    EXPECT_EQ(decimalValue("4294967297"), 1); // the 32-bit form keeps the low bits only
    EXPECT_EQ(static_cast<std::uint16_t>(decimalValue("65537")), 1);
}

TEST(NumberFormatting, WritesPlainDigitsInTheRowRadix) {
    std::array<char, 8> out{};
    auto text = [&](std::size_t n) { return std::string_view(out.data(), n); };
    EXPECT_EQ(text(formatUnsigned(40002, 10, out)), "40002");
    EXPECT_EQ(text(formatUnsigned(255, 16, out)), "FF");
    EXPECT_EQ(text(formatUnsigned(8, 8, out)), "10");
    EXPECT_EQ(text(formatUnsigned(0, 10, out)), "0");
    EXPECT_EQ(text(formatSigned(-1, out)), "-1");
    EXPECT_EQ(formatUnsigned(123456789, 10, out), 0U); // too long for the area: nothing written
}

} // namespace
} // namespace rtuaddr
