// Splitting an address text into station text, device prefix and number text.
#include "address/address_parser.h"

#include <gtest/gtest.h>

namespace rtuaddr {
namespace {

// Cuts address texts into station, prefix and number with parseAddress, then checks the table
// lookup matchDevicePrefix by itself. The parser drops a link part, judges the station, looks for
// the device and last checks the length of a word number, so the first rule broken decides the
// reason. The cases compare the pieces after refusals as well, which makes what is left filled in
// part of the expected behaviour.
struct ParseCase {
    std::string_view text;
    bool isWord;
    // Used when the text names no station, and held to the same range: 0 passes, 256 and -1 are
    // refused.
    std::int32_t defaultStation;
    Reason reason;
    // Kept as text, not as a number, so "007" keeps its zeros and a refused "4294967297" is
    // reported whole.
    std::string_view station;
    std::string_view prefix;
    std::string_view number;
};

std::ostream &operator<<(std::ostream &os, const ParseCase &c) {
    return os << '"' << c.text << "\" " << (c.isWord ? "word" : "bit") << " default station " << c.defaultStation;
}

class ParseAddressTest : public ::testing::TestWithParam<ParseCase> {};

// How far the parser got shows in the pieces: a refused station or an unknown device leaves prefix
// and number empty, while a number that is too long leaves both filled in.
TEST_P(ParseAddressTest, SplitsPiecesAndJudgesStation) {
    const auto &c = GetParam();
    const ParsedAddress parsed = parseAddress(c.text, c.isWord, c.defaultStation);
    EXPECT_EQ(parsed.reason, c.reason);
    EXPECT_EQ(stationView(parsed.station), c.station);
    EXPECT_EQ(parsed.prefix, c.prefix);
    EXPECT_EQ(parsed.number, c.number);
}

// "1#12@W40001" loses "1#", then splits at "@" into station 12 and W40001. The link ends at the
// first "#", so "1#2#W40001" goes on with "2#W40001", where no device matches. Word numbers may
// have five characters: 40001 passes and 400012 does not.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseAddressTest,
    ::testing::Values(
        ParseCase{"1#12@W40001", true, 1, Reason::None, "12", "W", "40001"},
        ParseCase{"W40001", true, 1, Reason::None, "1", "W", "40001"},
        ParseCase{"007@W40001", true, 1, Reason::None, "007", "W", "40001"}, // leading zeros kept
        ParseCase{"255@W40001", true, 1, Reason::None, "255", "W", "40001"},
        ParseCase{"256@W40001", true, 1, Reason::StationOutOfRange, "256", "", ""},
        ParseCase{"65536@W40001", true, 1, Reason::StationOutOfRange, "65536", "", ""}, // never cut to 16 bits
        ParseCase{"4294967297@W40001", true, 1, Reason::StationOutOfRange, "4294967297", "", ""}, // nor 32
        ParseCase{"1a@W40001", true, 1, Reason::StationNotDecimal, "1a", "", ""},
        ParseCase{"@W40001", true, 1, Reason::UnknownDevice, "1", "", ""},        // "@" first: not consumed
        ParseCase{"1#@W40001", true, 1, Reason::UnknownDevice, "1", "", ""},      // empty station part
        ParseCase{"#W40001", true, 1, Reason::UnknownDevice, "1", "", ""},        // "#" first: no link part
        ParseCase{"#1@W40001", true, 1, Reason::StationNotDecimal, "#1", "", ""}, // "#" first stays in the station
        ParseCase{"1@2#W40001", true, 1, Reason::None, "1", "W", "40001"},        // "@" inside the link part
        ParseCase{"1#2#W40001", true, 1, Reason::UnknownDevice, "1", "", ""},
        ParseCase{"W40001#W40002", true, 1, Reason::None, "1", "W", "40002"},
        ParseCase{"W40001@", true, 1, Reason::StationNotDecimal, "W40001", "", ""},
        ParseCase{"w40001", true, 1, Reason::UnknownDevice, "1", "", ""},
        ParseCase{"X40001", true, 1, Reason::UnknownDevice, "1", "", ""},
        ParseCase{"B00001", true, 1, Reason::UnknownDevice, "1", "", ""}, // B is no word device
        ParseCase{"W", true, 1, Reason::None, "1", "W", ""},
        ParseCase{"W400012", true, 1, Reason::NumberTooLong, "1", "W", "400012"},
        ParseCase{"W40001.15", true, 1, Reason::NumberTooLong, "1", "W", "40001.15"},
        ParseCase{"W40001.15", false, 1, Reason::None, "1", "W", "40001.15"},
        ParseCase{"B1234567", false, 1, Reason::None, "1", "B", "1234567"}, // no limit for bit numbers
        ParseCase{"W40001", true, 256, Reason::StationOutOfRange, "256", "", ""},
        ParseCase{"W40001", true, -1, Reason::StationOutOfRange, "-1", "", ""},
        ParseCase{"W40001", true, 0, Reason::None, "0", "W", "40001"},
        ParseCase{"", true, 1, Reason::UnknownDevice, "1", "", ""}));

// The lowest 32-bit value gives the longest default station text, eleven characters with its sign.
// It is written as a subtraction because 2147483648 does not fit a 32-bit int literal.
TEST(ParseAddress, DefaultStationWrittenWithoutLeadingZeros) {
    const ParsedAddress parsed = parseAddress("W40001", true, -2147483647 - 1);
    EXPECT_EQ(stationView(parsed.station), "-2147483648");
    EXPECT_EQ(parsed.reason, Reason::StationOutOfRange);
}

struct PrefixCase {
    std::string_view text;
    bool isWord;
    // Picks the table to walk: 0 the rows, 1 the names. Other values match nothing and give -1.
    std::int32_t mode;
    // Where in the text the prefix must stand; in "12@B5" the B is at 3.
    std::size_t position;
    // The first table entry to try, which lets a search go on past an earlier match.
    std::size_t startIndex;
    std::int32_t expected;
};

std::ostream &operator<<(std::ostream &os, const PrefixCase &c) {
    return os << '"' << c.text << "\" mode " << c.mode << " at " << c.position << " from " << c.startIndex;
}

class MatchDevicePrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(MatchDevicePrefixTest, IndexesTheTableItWalked) {
    const auto &c = GetParam();
    EXPECT_EQ(matchDevicePrefix(c.text, c.isWord, c.mode, c.position, c.startIndex), c.expected);
}

// Results count from the start of the table, not from startIndex. B matches rows 2 and 3, so a
// search from 0 gives 2, one from 3 gives 3 and one from 4 gives -1.
INSTANTIATE_TEST_SUITE_P(Tables, MatchDevicePrefixTest,
                         ::testing::Values(PrefixCase{"B", false, 0, 0, 0, 2}, // rows: B starts at row 2
                                           PrefixCase{"B", false, 0, 0, 3, 3}, PrefixCase{"B", false, 0, 0, 4, -1},
                                           PrefixCase{"12@B5", false, 1, 3, 0, 1}, // names: B is entry 1
                                           PrefixCase{"12@B5", true, 1, 3, 0, -1}, PrefixCase{"W", false, 0, 0, 1, 1},
                                           PrefixCase{"W", true, 2, 0, 0, -1}, // no such mode
                                           PrefixCase{"W", true, -1, 0, 0, -1}));

} // namespace
} // namespace rtuaddr
