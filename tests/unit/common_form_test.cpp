// The one-pass reading of the common address form: which texts it takes and which it leaves to
// the general path.  What it gives for the texts it takes is compared with the general path in
// every unit table (common_form_paths.h) and on every fuzz input (fuzz/fast_path_fuzz.cpp).
#include "address/common_form.h"

#include "common_form_paths.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <string_view>

namespace rtuaddr {
namespace {

struct FormCase {
    std::string_view text;
    bool isWord;
    bool taken; // read by the encoder's pass (link part allowed, prefix upper-cased)
};

std::ostream &operator<<(std::ostream &os, const FormCase &c) {
    return os << '"' << c.text << "\" " << (c.isWord ? "word" : "bit");
}

class CommonFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(CommonFormTest, TakesTheCommonFormAndLeavesEveryOtherText) {
    const auto &c = GetParam();
    std::string text(c.text);
    CommonForm form{};
    const bool taken = c.isWord ? readCommonForm<true, LinkPart::Allowed, PrefixCase::UpperCased>(text.data(), form)
                                : readCommonForm<false, LinkPart::Allowed, PrefixCase::UpperCased>(text.data(), form);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(form.matched, c.taken);
}

INSTANTIATE_TEST_SUITE_P(Taken, CommonFormTest,
                         ::testing::Values(FormCase{"W40001", true, true}, FormCase{"1#2@w40001", true, true},
                                           FormCase{"255#255@W65535", true, true}, FormCase{"7#W1", true, true},
                                           FormCase{"W40001.15", false, true}, FormCase{"2@B1", false, true},
                                           FormCase{"999#999@W99999", true, true})); // in form; the rows judge

INSTANTIATE_TEST_SUITE_P(LeftToTheGeneralPath, CommonFormTest,
                         ::testing::Values(FormCase{"1#2#W40001", true, false},  // a second "#"
                                           FormCase{"1@2#W40001", true, false},  // "#" behind the station
                                           FormCase{"#W40001", true, false},     // "#" without a link part
                                           FormCase{"@W40001", true, false},     // "@" without a station part
                                           FormCase{"0001@W40001", true, false}, // a station of four digits
                                           FormCase{"0001#W40001", true, false}, // a link of four digits
                                           FormCase{"W400012", true, false},     // a register of six digits
                                           FormCase{"W40001.015", false, false}, // a bit of three digits
                                           FormCase{"W40001.", false, false},    // "." without a bit
                                           FormCase{"W.1", false, false},        // no register
                                           FormCase{"W40001.1", true, false},    // a bit of a word device
                                           FormCase{"W40001.1.1", false, false}, // a second "."
                                           FormCase{"W40001 ", true, false},     // a blank behind the number
                                           FormCase{"W", true, false},           // no number
                                           FormCase{"B1", true, false},          // no word device "B"
                                           FormCase{"X1", false, false},         // no device "X"
                                           FormCase{"1W40001", true,
                                                    false}, // digits before the prefix without a separator
                                           FormCase{"W40001@", true, false}, // "@" behind the prefix
                                           FormCase{"W4000A", true, false}));

// The fast paths give up on texts of the form that the rows or the parser refuse, so that every
// refusal and its reason come from the general path.
TEST(CommonForm, FastPathsTakeOnlyWhatTheGeneralPathAccepts) {
    EXPECT_TRUE(fastpath::commonEncoding(" 1#2@w40001", 0, 1, 1, 1));
    EXPECT_FALSE(fastpath::commonEncoding("256#W40001", 0, 1, 1, 1)); // link above 255
    EXPECT_FALSE(fastpath::commonEncoding("256@W40001", 0, 1, 1, 1)); // station above 255
    EXPECT_FALSE(fastpath::commonEncoding("W65535", 0, 1, 2, 1));     // two registers do not fit
    EXPECT_FALSE(fastpath::commonEncoding("W40001", 0, 1, 0, 1));     // a register bit needs its "."
    EXPECT_FALSE(fastpath::commonEncoding("W70000", 0, 1, 1, 1));     // in no row

    // The pass for a text of known length takes it only whole: a NUL within it ends the form early.
    const auto parts = fastpath::commonParts("  2@w40001", 0, 1, 1, 1);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->encoding.prefixIndex, 4U);
    EXPECT_EQ(parts->text, "  2@W40001");
    EXPECT_FALSE(fastpath::commonParts(std::string_view("W40001\0"
                                                        "5",
                                                        8),
                                       0, 1, 1, 1));
    EXPECT_FALSE(fastpath::commonParts(std::string_view("W4\0", 3), 0, 1, 1, 1));

    EXPECT_TRUE(fastpath::commonRange("W", "30001", true)); // the second row, after the first's bounds
    EXPECT_FALSE(fastpath::commonRange("W", "30000", true));
    EXPECT_FALSE(fastpath::commonRange("B", "1.0", false));

    EXPECT_TRUE(fastpath::commonMove("2#5@W40001", 1, 1, true));
    EXPECT_FALSE(fastpath::commonMove("w40001", 1, 1, true)); // the moves do not upper-case
    EXPECT_FALSE(fastpath::commonMove("W40001", 1, 0, true)); // a count of 0
    EXPECT_FALSE(fastpath::commonMove("W65535", 1, 1, true)); // past the end

    EXPECT_TRUE(fastpath::commonConversion("W40001", "W40011", "W40101", 1));
    EXPECT_FALSE(fastpath::commonConversion("W40001", "B1", "W40101", 0));       // devices differ
    EXPECT_FALSE(fastpath::commonConversion("W40001", "W40002", "1#W40101", 1)); // base with a link part

    EXPECT_TRUE(fastpath::commonIndex("2@W40001.05", false, "W"));
    EXPECT_FALSE(fastpath::commonIndex("W40001", true, "W"));    // no station part
    EXPECT_FALSE(fastpath::commonIndex("1@W400012", true, "W")); // a component longer than its width
}

// A number of the common form reads exactly as the general reading reads it.
TEST(CommonForm, NumberReadsAsTheGeneralReadingDoes) {
    for (const std::string_view number : {"1", "40001", "00001", "40001.15", "30001.0", "99999.99"}) {
        SCOPED_TRACE(number);
        const std::string text(number);
        NumberReading common{};
        ASSERT_TRUE(readCommonNumber<true>(text.c_str(), common));
        const NumberReading general = readNumber(text.c_str());
        EXPECT_EQ(common.length, general.length);
        EXPECT_EQ(common.dot, general.dot);
        EXPECT_EQ(common.head.allDigits, general.head.allDigits);
        EXPECT_EQ(common.head.value, general.head.value);
        EXPECT_EQ(common.tail.allDigits, general.tail.allDigits);
        EXPECT_EQ(common.tail.value, general.tail.value);
    }
    for (const std::string_view number : {"", "400012", "1.", ".1", "1.123", "1.1.1", "1a", "1 "}) {
        SCOPED_TRACE(number);
        NumberReading common{};
        EXPECT_FALSE(readCommonNumber<true>(std::string(number).c_str(), common));
    }
}

} // namespace
} // namespace rtuaddr
