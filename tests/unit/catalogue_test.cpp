// The driver description: device lists, device tables, defaults, the optimisation table, the
// advanced property and the in-place check of an advanced property value.
#include "catalogue/driver_description.h"

#include "address/range_resolution.h"
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace rtuaddr {
namespace {

using namespace std::string_literals;

constexpr char sentinel = '\x5A';
constexpr std::size_t workSize = 48;
using WorkArea = std::array<char, workSize>;

// Bytes as a C string literal would show them, so a case with NULs in it prints readably.
std::string escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        if (c == '\0') {
            out += "\\0";
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            constexpr std::string_view hex = "0123456789ABCDEF";
            const auto code = static_cast<unsigned char>(c);
            out += "\\x";
            out += hex[code >> 4U];
            out += hex[code & 0x0FU];
        } else {
            out += c;
        }
    }
    return out;
}

// A work area that holds text and its NUL, every byte behind them the sentinel.
WorkArea filledWith(std::string_view text) {
    WorkArea area{};
    area.fill(sentinel);
    std::copy(text.begin(), text.end(), area.begin());
    area[text.size()] = '\0';
    return area;
}

// ---- Device lists ----------------------------------------------------------------------------

struct DeviceListCase {
    bool isWord;
    std::string oldText; // what the host's buffer held before
    std::string list;    // the list written over it
    std::int32_t count;
};

std::ostream &operator<<(std::ostream &os, const DeviceListCase &c) {
    return os << (c.isWord ? "word" : "bit") << " list over \"" << c.oldText << '"';
}

class DeviceListTest : public ::testing::TestWithParam<DeviceListCase> {};

TEST_P(DeviceListTest, ReplacesOldTextWithNamesEachFollowedBySeparator) {
    const auto &c = GetParam();
    WorkArea area = filledWith(c.oldText);
    const std::size_t capacity = deviceListCapacity(c.isWord);
    ASSERT_EQ(capacity, c.list.size() + 1);

    EXPECT_EQ(writeDeviceList(c.isWord, std::span<char>(area.data(), capacity)), c.count);

    // The list and its NUL, then whatever the buffer held behind them, byte for byte.
    WorkArea expected = filledWith(c.oldText);
    std::copy(c.list.begin(), c.list.end(), expected.begin());
    expected[c.list.size()] = '\0';
    EXPECT_EQ(escaped({area.data(), area.size()}), escaped({expected.data(), expected.size()}));
}

INSTANTIATE_TEST_SUITE_P(Lists, DeviceListTest,
                         ::testing::Values(DeviceListCase{true, "", "W|", 1}, DeviceListCase{true, "B|W|B|W|", "W|", 1},
                                           DeviceListCase{true, "W", "W|", 1}, DeviceListCase{false, "", "W|B|", 2},
                                           DeviceListCase{false, "previous list", "W|B|", 2},
                                           DeviceListCase{false, "W|", "W|B|", 2}));

TEST(DeviceList, WritesNothingIntoTooSmallBuffer) {
    for (const bool isWord : {true, false}) {
        SCOPED_TRACE(isWord ? "word" : "bit");
        WorkArea area = filledWith("old");
        const WorkArea before = area;
        EXPECT_EQ(writeDeviceList(isWord, std::span<char>(area.data(), deviceListCapacity(isWord) - 1)), 0);
        EXPECT_EQ(area, before);
    }
}

// ---- Device tables ---------------------------------------------------------------------------

struct DeviceRow {
    std::int32_t code;
    std::int32_t second;
    std::int32_t third;
};

TEST(DeviceTables, HoldTheRowsTheHostExpects) {
    constexpr std::array<DeviceRow, 2> wordRows{
        {{0x00, 1, 1}, {0x01, 1, 1}}
    };
    constexpr std::array<DeviceRow, 4> bitRows{
        {{0x80, 16, 16}, {0x81, 16, 16}, {0x82, 16, 0}, {0x83, 16, 0}}
    };
    for (const bool isWord : {true, false}) {
        const auto table = deviceTable(isWord);
        const std::span<const DeviceRow> rows = isWord ? std::span<const DeviceRow>(wordRows) : bitRows;
        ASSERT_EQ(table.size(), rows.size());
        ASSERT_EQ(table.size(), rangeTable(isWord).size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE((isWord ? "word row " : "bit row ") + std::to_string(i));
            EXPECT_EQ(table[i].code, rows[i].code);
            EXPECT_EQ(table[i].second, rows[i].second);
            EXPECT_EQ(table[i].third, rows[i].third);
            EXPECT_EQ(table[i].code, rangeTable(isWord)[i].code);
        }
    }
}

// The host steps through the rows 12 bytes at a time.
static_assert(sizeof(wordDeviceTable) == 2 * sizeof(DeviceTableEntry) &&
              sizeof(bitDeviceTable) == 4 * sizeof(DeviceTableEntry));

// ---- Defaults --------------------------------------------------------------------------------

TEST(DefaultParameters, AddressesAreHoldingRegistersTheRangeCheckAccepts) {
    for (const auto address : {defaultParameters.firstAddress, defaultParameters.secondAddress}) {
        SCOPED_TRACE(std::string(address));
        ASSERT_TRUE(address.starts_with("W"));
        const auto number = address.substr(1);
        EXPECT_EQ(checkValueRange("W", number, true), Reason::None);
        const RangeResolution range = resolveRange("W", number, true);
        EXPECT_EQ(range.reason, Reason::None);
        EXPECT_EQ(range.rowIndex, 0U); // holding registers
    }
    EXPECT_EQ(defaultParameters.firstAddress, "W40100");
    EXPECT_EQ(defaultParameters.secondAddress, "W40200");
    EXPECT_EQ(defaultParameters.value, 2);
}

// ---- Optimisation table ----------------------------------------------------------------------

TEST(OptimizeTable, GivesTheFiveValuesAndZeroOutsideThem) {
    struct Case {
        std::int32_t index;
        std::int32_t value;
    };
    constexpr std::array<Case, 11> cases{
        {
         {0, 60},
         {1, 60},
         {2, 1},
         {3, 1},
         {4, 2},
         {5, 0},
         {6, 0},
         {-1, 0},
         {-5, 0},
         {std::numeric_limits<std::int32_t>::max(), 0},
         {std::numeric_limits<std::int32_t>::min(), 0},
         }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        EXPECT_EQ(optimizeValue(c.index), c.value);
    }
}

static_assert(optimizeValue(0) == 60 && optimizeValue(4) == 2 && optimizeValue(5) == 0 && optimizeValue(-1) == 0);

// ---- Advanced property -----------------------------------------------------------------------

TEST(AdvProp, OneEntryWithItsTextAndLengthIncludingNul) {
    ASSERT_EQ(advPropTable.size(), 1U);
    EXPECT_STREQ(advPropTable[0].text, "1auto|auto|0x06|0x10");
    EXPECT_EQ(advPropTable[0].length, 21);
    EXPECT_EQ(advPropTable[0].text, static_cast<const char *>(advPropText)); // the constant itself, not a copy
}

// ---- Check of an advanced property value -----------------------------------------------------

struct AdvPropCase {
    std::int32_t kind;
    std::string value;
    AdvPropReason reason;
    std::string after;      // the value's bytes after the call; same length as value
    std::size_t errorIndex; // checked when rejected
    std::size_t pieceIndex; // checked when a number is above the limit
    std::uint64_t pieceValue;
    std::size_t piecesTaken;
};

std::ostream &operator<<(std::ostream &os, const AdvPropCase &c) {
    return os << "kind " << c.kind << " \"" << escaped(c.value) << '"';
}

class AdvPropCheckTest : public ::testing::TestWithParam<AdvPropCase> {};

TEST_P(AdvPropCheckTest, JudgesValueAndSplitsItInPlace) {
    const auto &c = GetParam();
    ASSERT_EQ(c.after.size(), c.value.size());
    WorkArea area = filledWith(c.value);

    const AdvPropCheck check = checkAdvPropValue(c.kind, std::span<char>(area.data(), c.value.size()));

    EXPECT_EQ(check.reason, c.reason) << describe(check.reason);
    EXPECT_EQ(check.examined, isExaminedPropKind(c.kind));
    EXPECT_EQ(check.piecesTaken, c.piecesTaken);
    if (c.reason != AdvPropReason::None) {
        EXPECT_EQ(check.errorIndex, c.errorIndex);
    }
    if (c.reason == AdvPropReason::PieceAboveLimit) {
        EXPECT_EQ(check.pieceIndex, c.pieceIndex);
        EXPECT_EQ(check.pieceValue, c.pieceValue);
    }
    // Every byte of the work area: the value as split, its own NUL, and the untouched rest.
    const WorkArea expected = filledWith(c.after);
    EXPECT_EQ(escaped({area.data(), area.size()}), escaped({expected.data(), expected.size()}));
}

constexpr auto none = AdvPropReason::None;
constexpr auto edge = AdvPropReason::CommaAtEdge;
constexpr auto digit = AdvPropReason::NotDecimalDigit;
constexpr auto above = AdvPropReason::PieceAboveLimit;

// The bytes after the call are the value's own; "\000" is a NUL where a comma stood.
// clang-format off
INSTANTIATE_TEST_SUITE_P(NumberList, AdvPropCheckTest, ::testing::Values(
    // Accepted: every number 0..256 by its whole value; the text then ends with its first number.
    AdvPropCase{2, "",         none, "",                 0, 0, 0, 0},
    AdvPropCase{2, "0",        none, "0",                0, 0, 0, 1},
    AdvPropCase{2, "256",      none, "256",              0, 0, 0, 1},
    AdvPropCase{2, "0001",     none, "0001",             0, 0, 0, 1},
    AdvPropCase{2, "0,256",    none, "0\000256"s,        0, 0, 0, 2},
    AdvPropCase{2, "1,2,3",    none, "1\0002\0003"s,     0, 0, 0, 3},
    AdvPropCase{2, "1,,2",     none, "1\000,2"s,          0, 0, 0, 2}, // a run of commas is one separator
    AdvPropCase{2, "10,,,,20", none, "10\000,,,20"s,      0, 0, 0, 2},
    AdvPropCase{2, "000000000000000000000000256", none, "000000000000000000000000256", 0, 0, 0, 1},
    // Malformed: rejected before anything is written.
    AdvPropCase{2, ",",         edge,  ",",         0, 0, 0, 0},
    AdvPropCase{2, ",,",        edge,  ",,",        0, 0, 0, 0},
    AdvPropCase{2, ",1",        edge,  ",1",        0, 0, 0, 0},
    AdvPropCase{2, "1,",        edge,  "1,",        1, 0, 0, 0},
    AdvPropCase{2, "1,2,",      edge,  "1,2,",      3, 0, 0, 0},
    AdvPropCase{2, "1 2",       digit, "1 2",       1, 0, 0, 0},
    AdvPropCase{2, "-1",        digit, "-1",        0, 0, 0, 0},
    AdvPropCase{2, "+1",        digit, "+1",        0, 0, 0, 0},
    AdvPropCase{2, "1a",        digit, "1a",        1, 0, 0, 0},
    AdvPropCase{2, " 1",        digit, " 1",        0, 0, 0, 0},
    AdvPropCase{2, "1,2,999,x", digit, "1,2,999,x", 8, 0, 0, 0}, // a bad character anywhere wins
    AdvPropCase{2, "1\xB2",     digit, "1\xB2",     1, 0, 0, 0}, // no byte above 0x7F is a digit
    // Above the limit: the number behind the offending one has been split off too.
    AdvPropCase{2, "257",        above, "257",                0, 0, 257, 1},
    AdvPropCase{2, "12,300,5",   above, "12\000300\0005"s,    3, 1, 300, 3},
    AdvPropCase{2, "300,5,7",    above, "300\0005\0007"s,     0, 0, 300, 2},
    AdvPropCase{2, "256,257",    above, "256\000257"s,        4, 1, 257, 2},
    AdvPropCase{2, "1,,,257,,9", above, "1\000,,257\000,9"s,  4, 1, 257, 3},
    AdvPropCase{2, "4294967296", above, "4294967296",         0, 0, 4294967296, 1},  // 2^32, not 0
    AdvPropCase{2, "4294967552", above, "4294967552",         0, 0, 4294967552, 1},  // 2^32 + 256, not 256
    AdvPropCase{2, "18446744073709551616", above, "18446744073709551616", 0, 0, maxMagnitude, 1}, // 2^64
    // Every other kind takes the value as it stands.
    AdvPropCase{0,  "abc",  none, "abc",  0, 0, 0, 0},
    AdvPropCase{1,  "1,2",  none, "1,2",  0, 0, 0, 0},
    AdvPropCase{3,  ",x,",  none, ",x,",  0, 0, 0, 0},
    AdvPropCase{1,  "999",  none, "999",  0, 0, 0, 0},
    AdvPropCase{-2, "1,,2", none, "1,,2", 0, 0, 0, 0},
    AdvPropCase{0,  "",     none, "",     0, 0, 0, 0},
    AdvPropCase{std::numeric_limits<std::int32_t>::max(), "1,2", none, "1,2", 0, 0, 0, 0}));
// clang-format on

TEST(AdvPropCheck, DescribesOffendingNumberForTheTool) {
    WorkArea area = filledWith("7,65536");
    const AdvPropCheck check = checkAdvPropValue(numberListPropKind, std::span<char>(area.data(), 7));
    ASSERT_EQ(check.reason, AdvPropReason::PieceAboveLimit);
    EXPECT_EQ(std::string_view(area.data() + check.errorIndex, check.pieceLength), "65536");
    EXPECT_FALSE(check.pieceSaturated);
    EXPECT_FALSE(describe(check.reason).empty());
}

} // namespace
} // namespace rtuaddr
