// The one pass that finds the separators of an address text and its end.
#include "text/separator_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace rtuaddr {
namespace {

constexpr std::size_t none = noPosition;

struct ScanCase {
    std::string_view text;
    std::size_t length;
    std::array<std::size_t, 2> hash;
    std::array<std::size_t, stretchCount> at;  // first "@" from the start of each stretch
    std::array<std::size_t, stretchCount> dot; // first "." from the start of each stretch
    std::size_t dotAfterAt;
};

std::ostream &operator<<(std::ostream &os, const ScanCase &c) {
    return os << '"' << c.text << '"';
}

class SeparatorScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(SeparatorScanTest, FindsTheFirstSeparatorsBehindEachLinkPart) {
    const auto &c = GetParam();
    const std::string text(c.text);
    // The host's form stops at the NUL; the view's form at the view's end.  Both must agree.
    for (const SeparatorScan &scan : {scanSeparators(text.c_str()), scanSeparators(std::string_view(text))}) {
        EXPECT_EQ(scan.length, c.length);
        EXPECT_EQ(scan.hash, c.hash);
        EXPECT_EQ(scan.at, c.at);
        EXPECT_EQ(scan.dot, c.dot);
        EXPECT_EQ(scan.dotAfterAt, c.dotAfterAt);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, SeparatorScanTest,
                         ::testing::Values(
                             ScanCase{
                                 "", 0, {none,  none},
                                   { none, none, none},
                                   { none, none, none},
                                   none
},
                             ScanCase{"W40001", 6, {none, none}, {none, none, none}, {none, none, none}, none},
                             ScanCase{"W40001.15", 9, {none, none}, {none, none, none}, {6, none, none}, none},
                             ScanCase{"1#2@W40001.05", 13, {1, none}, {3, 3, none}, {10, 10, none}, 10},
                             // A "@" or "." in front of the first "#" counts only from the start of the text.
                             ScanCase{"1@2.#W40001", 11, {4, none}, {1, none, none}, {3, none, none}, 3},
                             // The encoder's own link part: the address behind it has a link part of its own.
                             ScanCase{"1#2#3@W40001.1", 14, {1, 3}, {5, 5, 5}, {12, 12, 12}, 12},
                             ScanCase{"#W40001", 7, {0, none}, {none, none, none}, {none, none, none}, none},
                             // Behind the second "#" a "#" is a plain character.
                             ScanCase{"1#2#3#4@.", 9, {1, 3}, {7, 7, 7}, {8, 8, 8}, 8},
                             // The "." behind the first "@" may come before a later "@".
                             ScanCase{"1.@2.@W", 7, {none, none}, {2, none, none}, {1, none, none}, 4}));

TEST(SeparatorScan, UpperCasesLettersInTheSamePassAndStopsAtTheNul) {
    std::array<char, 16> text{" 1#2@w4a.z\0b"};
    const SeparatorScan scan = scanSeparators<true, TextEnd::Nul>(text.data(), 0);
    EXPECT_EQ(scan.length, 10U);
    EXPECT_EQ(scan.hash[0], 2U);
    EXPECT_EQ(scan.at[1], 4U);
    EXPECT_EQ(scan.dot[1], 8U);
    // Blanks, digits and separators stay; nothing past the NUL is touched.
    EXPECT_EQ(std::string_view(text.data(), 12), std::string_view(" 1#2@W4A.Z\0b", 12));
}

TEST(SeparatorScan, ViewFormCountsANulAsACharacter) {
    const std::string_view text("W4\0@1.", 6);
    const SeparatorScan scan = scanSeparators(text);
    EXPECT_EQ(scan.length, 6U);
    EXPECT_EQ(scan.at[0], 3U);
    EXPECT_EQ(scan.dotAfterAt, 5U);
    EXPECT_EQ(scanSeparators(text.data()).length, 2U);
}

TEST(SeparatorScan, UpperCasesEveryLowerCaseLetterAndNothingElse) {
    std::array<char, 257> text{};
    for (std::size_t c = 1; c < 256; ++c) {
        text[c - 1] = static_cast<char>(c);
    }
    const SeparatorScan scan = scanSeparators<true, TextEnd::Nul>(text.data(), 0);
    EXPECT_EQ(scan.length, 255U);
    for (std::size_t c = 1; c < 256; ++c) {
        const char expected = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
        EXPECT_EQ(text[c - 1], expected) << "byte " << c;
    }
}

} // namespace
} // namespace rtuaddr
