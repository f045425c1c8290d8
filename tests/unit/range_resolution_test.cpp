// Finding the device-range row that accepts an address number.
#include "address/range_resolution.h"

#include "common_form_paths.h"

#include <gtest/gtest.h>

namespace rtuaddr {
namespace {

struct RangeCase {
    std::string_view device;
    std::string_view number;
    bool isWord;
    Reason reason;
    std::size_t row; // accepting row when reason is None
    std::uint32_t wordPart;
    std::uint32_t bitPart;
};

std::ostream &operator<<(std::ostream &os, const RangeCase &c) {
    return os << c.device << " \"" << c.number << "\" " << (c.isWord ? "word" : "bit");
}

class ResolveRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ResolveRangeTest, FirstAcceptingRowWins) {
    const auto &c = GetParam();
    const RangeResolution r = resolveRange(c.device, c.number, c.isWord);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(checkValueRange(c.device, c.number, c.isWord) == Reason::None, c.reason == Reason::None);
    if (c.reason == Reason::None) {
        EXPECT_EQ(r.rowIndex, c.row);
        EXPECT_EQ(r.wordPart, c.wordPart);
        EXPECT_EQ(r.bitPart, c.bitPart);
    }
    // The range check's one-pass reading, where it takes the number, finds the same row and parts.
    if (const auto common = fastpath::commonRange(c.device, c.number, c.isWord)) {
        EXPECT_EQ(c.reason, Reason::None);
        EXPECT_EQ(common->rowIndex, c.row);
        EXPECT_EQ(common->wordPart, c.wordPart);
        EXPECT_EQ(common->bitPart, c.bitPart);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WordDevices, ResolveRangeTest,
    ::testing::Values(RangeCase{"W", "40001", true, Reason::None, 0, 40001, 0},
                      RangeCase{"W", "65535", true, Reason::None, 0, 65535, 0},
                      RangeCase{"W", "30001", true, Reason::None, 1, 30001, 0}, // after row 0 failed its bounds
                      RangeCase{"W", "40000", true, Reason::None, 1, 40000, 0},
                      RangeCase{"W", "30000", true, Reason::OutOfBounds, 0, 0, 0},
                      RangeCase{"W", "65536", true, Reason::OutOfBounds, 0, 0, 0}, // never wraps to 0
                      RangeCase{"W", "00001", true, Reason::OutOfBounds, 0, 0, 0},
                      RangeCase{"W", "040001", true, Reason::NumberTooLong, 0, 0, 0},
                      RangeCase{"W", "40001.1", true, Reason::NumberTooLong, 0, 0, 0},
                      RangeCase{"W", "4000A", true, Reason::NumberNotDigits, 0, 0, 0},
                      RangeCase{"W", "400.1", true, Reason::NumberNotDigits, 0, 0, 0},
                      RangeCase{"W", "", true, Reason::EmptyNumber, 0, 0, 0},
                      RangeCase{"B", "1", true, Reason::NoRangeRow, 0, 0, 0}, // no word row has B
                      RangeCase{"X", "1", true, Reason::NoRangeRow, 0, 0, 0},
                      RangeCase{"W40001", "40001", true, Reason::None, 0, 40001, 0})); // only the start counts

INSTANTIATE_TEST_SUITE_P(BitDevices, ResolveRangeTest,
                         ::testing::Values(RangeCase{"W", "40001.15", false, Reason::None, 0, 40001, 15},
                                           RangeCase{"W", "30001.0", false, Reason::None, 1, 30001, 0},
                                           RangeCase{"W", "40001.05", false, Reason::None, 0, 40001, 5},
                                           RangeCase{"W", "40001.16", false, Reason::OutOfBounds, 0, 0, 0},
                                           RangeCase{"W", "40001.015", false, Reason::BadBitLength, 0, 0, 0},
                                           RangeCase{"W", "123456.1", false, Reason::BadRegisterLength, 0, 0, 0},
                                           RangeCase{"W", ".1", false, Reason::BadRegisterLength, 0, 0, 0},
                                           RangeCase{"W", "40001.", false, Reason::BadBitLength, 0, 0, 0},
                                           RangeCase{"W", "40001", false, Reason::MissingBitSeparator, 0, 0, 0},
                                           RangeCase{"W", "40001.1A", false, Reason::BitNotDigits, 0, 0, 0},
                                           RangeCase{"W", "4000A.1", false, Reason::RegisterNotDigits, 0, 0, 0},
                                           RangeCase{"B", "1", false, Reason::None, 2, 0, 1},
                                           RangeCase{"B", "10000", false, Reason::None, 2, 0, 10000},
                                           RangeCase{"B", "10001", false, Reason::None, 3, 0, 10001},
                                           RangeCase{"B", "20000", false, Reason::None, 3, 0, 20000},
                                           RangeCase{"B", "0", false, Reason::OutOfBounds, 0, 0, 0},
                                           RangeCase{"B", "20001", false, Reason::OutOfBounds, 0, 0, 0},
                                           RangeCase{"B", "000001", false, Reason::NumberTooLong, 0, 0, 0},
                                           RangeCase{"B", "1.0", false, Reason::NumberNotDigits, 0, 0, 0},
                                           RangeCase{"B", "", false, Reason::EmptyNumber, 0, 0, 0},
                                           RangeCase{"X", "1", false, Reason::NoRangeRow, 0, 0, 0}));

TEST(ResolveRange, MalformedNumberEndsWalkAtFirstCandidate) {
    const RangeResolution r = resolveRange("W", "4000A", true);
    EXPECT_EQ(r.reason, Reason::NumberNotDigits);
    EXPECT_EQ(r.rowIndex, 0U); // row 1 was never tried
}

TEST(ResolveRange, CountRunEndsWalkWithoutTryingLaterRows) {
    // 40000 fits row 1 (input registers, ends at 40000): four registers do not fit there, and the
    // holding-register row is not tried although the run would continue into it.
    const RangeResolution r = resolveRange("W", "40000", true, {.joinAdjacentAreas = false, .wordCount = 4});
    EXPECT_EQ(r.reason, Reason::CountDoesNotFit);
    EXPECT_EQ(r.rowIndex, 1U);
    EXPECT_EQ(resolveRange("W", "65534", true, {.joinAdjacentAreas = false, .wordCount = 2}).reason, Reason::None);
    EXPECT_EQ(resolveRange("W", "65535", true, {.joinAdjacentAreas = false, .wordCount = 2}).reason,
              Reason::CountDoesNotFit);
    EXPECT_EQ(resolveRange("W", "40001", true, {.joinAdjacentAreas = false, .wordCount = 1ULL << 33}).reason,
              Reason::CountDoesNotFit);
}

TEST(ResolveRange, JoinedAreasLetFirstRowOfEachPairTakeTheWholePair) {
    const RangeOptions joined{.joinAdjacentAreas = true, .wordCount = 0};
    const RangeResolution words = resolveRange("W", "30001", true, joined);
    EXPECT_EQ(words.reason, Reason::None);
    EXPECT_EQ(words.rowIndex, 0U);
    EXPECT_EQ(words.bounds.wordMin, 30001U);
    EXPECT_EQ(words.bounds.wordMax, 65535U);
    const RangeResolution bits = resolveRange("W", "30001.15", false, joined);
    EXPECT_EQ(bits.rowIndex, 0U);
    const RangeResolution coils = resolveRange("B", "20000", false, joined);
    EXPECT_EQ(coils.reason, Reason::None);
    EXPECT_EQ(coils.rowIndex, 2U);
    EXPECT_EQ(coils.bounds.bitMax, 20000U);
    EXPECT_EQ(resolveRange("W", "30000", true, joined).reason, Reason::OutOfBounds);
}

} // namespace
} // namespace rtuaddr
