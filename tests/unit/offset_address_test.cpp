// Moving an address forward or back by items or bits, with carry and borrow between register and
// bit, inside the data area that accepted it or, for conversions, across the joined areas.
#include "arith/offset_address.h"

#include "common_form_paths.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace rtuaddr {
namespace {

// Picks the last argument of offsetAddress: Own passes false, so a move must stay in the area that
// accepted the address; Joined passes true, so it may cross into the neighbouring area.
enum class Areas : std::uint8_t { Own, Joined };

// One move and its expected outcome. reason decides which checks run: None compares the moved text
// with result, while another reason compares only the reason and the stage.
struct OffsetCase {
    std::string_view text;
    std::uint8_t dataType;
    std::uint32_t count;
    bool isForward;
    Areas areas;
    Reason reason;
    std::string_view result; // the moved address when reason is None
};

// Labels a case in the test output. dataType is cast to int because a std::uint8_t streams as a
// character, so type 0 would otherwise print a NUL.
std::ostream &operator<<(std::ostream &os, const OffsetCase &c) {
    return os << '"' << c.text << "\" dataType " << static_cast<int>(c.dataType) << (c.isForward ? " + " : " - ")
              << c.count << (c.areas == Areas::Joined ? " joined" : "");
}

// Only the two data types used most get a name here; the tables write 2, 6 and 7 as plain numbers
// where the size of the item is the point of the case.
constexpr std::uint8_t bit = 0;
constexpr std::uint8_t word = 1;

// The four builders below start from Areas::Own, so a table entry crosses areas only when it is
// wrapped in joined().
OffsetCase forward(std::string_view text, std::uint8_t dataType, std::uint32_t count, std::string_view result) {
    return {text, dataType, count, true, Areas::Own, Reason::None, result};
}
OffsetCase backward(std::string_view text, std::uint8_t dataType, std::uint32_t count, std::string_view result) {
    return {text, dataType, count, false, Areas::Own, Reason::None, result};
}
// The empty result is a filler: a refusal has no moved text to compare.
OffsetCase refusedForward(std::string_view text, std::uint8_t dataType, std::uint32_t count, Reason reason) {
    return {text, dataType, count, true, Areas::Own, reason, ""};
}
OffsetCase refusedBackward(std::string_view text, std::uint8_t dataType, std::uint32_t count, Reason reason) {
    return {text, dataType, count, false, Areas::Own, reason, ""};
}
// Takes the case by value and changes only its areas, so the other builders serve both kinds of
// table and the expected reason and text stay as given.
OffsetCase joined(OffsetCase c) {
    c.areas = Areas::Joined;
    return c;
}

class OffsetAddressTest : public ::testing::TestWithParam<OffsetCase> {};

// Runs each table entry through offsetAddress and, for moves inside one area, through the one-pass
// reading as well, so the two routes cannot drift apart on these cases.
TEST_P(OffsetAddressTest, MovesWithinTheAcceptingArea) {
    const auto &c = GetParam();
    const OffsetAddress moved = offsetAddress(c.text, c.dataType, c.count, c.isForward, c.areas == Areas::Joined);
    EXPECT_EQ(moved.reason, c.reason);
    if (c.reason == Reason::None) {
        EXPECT_EQ(moved.stage, OffsetStage::Written);
        EXPECT_EQ(textView(moved.text), c.result);
        // The work area holds the text with its NUL.
        EXPECT_EQ(moved.text.chars[moved.text.length], '\0');
    } else {
        // Only tells that no text was written. Which stage a given refusal carries is pinned down
        // by StagesNameTheStepThatRefused.
        EXPECT_NE(moved.stage, OffsetStage::Written);
    }
    // The host's moves read the common form in one pass first: the same moved text where it does.
    if (c.areas == Areas::Own) {
        // commonMove may decline a text by returning nothing, and then there is nothing to
        // compare. When it does return a text, the case must be an accepted one, so it must not
        // let through a move that offsetAddress refuses. It takes no areas argument, hence the
        // check for Own above.
        if (const auto common = fastpath::commonMove(c.text, c.dataType, c.count, c.isForward)) {
            EXPECT_EQ(c.reason, Reason::None);
            EXPECT_EQ(*common, c.result);
        }
    }
}

// Type 2 moves two registers per item and type 6 four, so the last accepted start depends on the
// type: 65533 + 2 = 65535 fits but 65534 + 2 = 65536 does not, and 65531 + 4 fits but 65532 + 4
// does not. The W40000 and W40001 cases check the border between the two register areas from both
// sides.
INSTANTIATE_TEST_SUITE_P(
    Registers, OffsetAddressTest,
    ::testing::Values(forward("W40001", word, 1, "W40002"), forward("W40001", 2, 1, "W40003"), // two registers
                      forward("W40001", 6, 1, "W40005"),                                       // four registers
                      forward("W40001", 7, 1, "W40002"), // every other type: one register
                      refusedForward("W65535", word, 1, Reason::MovePastEnd), forward("W65533", 2, 1, "W65535"),
                      refusedForward("W65534", 2, 1, Reason::MovePastEnd), forward("W65531", 6, 1, "W65535"),
                      refusedForward("W65532", 6, 1, Reason::MovePastEnd), backward("W40010", word, 9, "W40001"),
                      refusedBackward("W40001", word, 1, Reason::MovePastStart), // holding registers end there
                      forward("W39999", word, 1, "W40000"),
                      refusedForward("W40000", word, 1, Reason::MovePastEnd), // input registers end there
                      refusedBackward("W30001", word, 1, Reason::MovePastStart),
                      forward("W30001", word, 9999, "W40000"), forward("W40001", word, 25534, "W65535")));

// A register counts as 16 bits, numbered 0 to 15. Forward, 5 + 20 = 25 is one register and bit 9,
// so W40001.5 becomes W40002.9. Backward from W40002.3, 19 bits give 3 - 19 = -16, one register
// and bit 0, which is W40001.0; 20 bits give -17, which borrows a second register, reaches
// 40000.15 and leaves the area. The largest move, 16 * 25534 + 15, spans the holding registers
// from first bit to last.
INSTANTIATE_TEST_SUITE_P(
    RegisterBits, OffsetAddressTest,
    ::testing::Values(forward("W40001.15", bit, 1, "W40002.0"), forward("W40001.5", bit, 20, "W40002.9"),
                      forward("W40001.05", bit, 1, "W40001.6"), // no leading zero in the bit number
                      forward("W65535.14", bit, 1, "W65535.15"),
                      refusedForward("W65535.15", bit, 1, Reason::MovePastEnd),
                      forward("W40001.0", bit, 16 * 25534 + 15, "W65535.15"),
                      refusedForward("W40001.0", bit, 16 * 25535, Reason::MovePastEnd),
                      forward("W30001.0", bit, 16, "W30002.0"), backward("W40002.3", bit, 3, "W40002.0"),
                      backward("W40002.3", bit, 4, "W40001.15"), backward("W40002.3", bit, 5, "W40001.14"),
                      backward("W40002.3", bit, 16, "W40001.3"), backward("W40002.3", bit, 19, "W40001.0"),
                      refusedBackward("W40002.3", bit, 20, Reason::MovePastStart), // a borrow of 2 registers
                      refusedBackward("W40001.0", bit, 1, Reason::MovePastStart),
                      backward("W65535.15", bit, 16 * 25534 + 15, "W40001.0")));

// B numbers have no bit part, so the count is added to the number itself: 1 + 9999 = 10000 is the
// last coil, and one more is refused although B10001 exists as an input. The result is written
// without the leading zeros of the source, as B00001 to B2 shows.
INSTANTIATE_TEST_SUITE_P(CoilsAndInputs, OffsetAddressTest,
                         ::testing::Values(forward("B1", bit, 9999, "B10000"),
                                           refusedForward("B1", bit, 10000, Reason::MovePastEnd), // never carries
                                           forward("B00001", bit, 1, "B2"), backward("B2", bit, 1, "B1"),
                                           refusedBackward("B1", bit, 1, Reason::MovePastStart),
                                           refusedForward("B10000", bit, 1, Reason::MovePastEnd),
                                           refusedBackward("B10001", bit, 1, Reason::MovePastStart),
                                           forward("B10001", bit, 9999, "B20000"),
                                           refusedForward("B20000", bit, 1, Reason::MovePastEnd)));

// The station part is copied as text, so 007 keeps its zeros, but it is still checked as a number:
// 255 passes and 256 does not. The 20-character case is 13 station digits, the "@" and the six
// characters of W40001; one more zero is refused in the next table.
INSTANTIATE_TEST_SUITE_P(
    StationAndLink, OffsetAddressTest,
    ::testing::Values(forward("007@W40001", word, 1, "007@W40002"), // the station part exactly as written
                      forward("2#5@W40001", word, 1, "5@W40002"),   // the link part is dropped
                      forward("1#W40001", word, 1, "W40002"),       // no station part: none written
                      forward("1@2#W40001", word, 1, "1@W40002"),   // "@" at index 1: the default station text
                      forward("12@3#W40001", word, 1, "1@W40002"),  // the default is written, not the link
                      forward("255@B1", bit, 1, "255@B2"),
                      forward("0000000000001@W40001", word, 1, "0000000000001@W40002"), // 20 characters
                      refusedForward("@W40001", word, 1, Reason::UnknownDevice),
                      refusedForward("256@W40001", word, 1, Reason::StationOutOfRange),
                      refusedForward("1a@W40001", word, 1, Reason::StationNotDecimal)));

// Several of these texts are wrong in one respect only, and where more than one fault could be
// named the expected reason fixes which is reported: the word number 40001.1 is refused for its
// length, not for the ".". W30000 and B0 lie one below the lowest number of their device, and the
// lower-case w shows that the prefix is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    RefusedInput, OffsetAddressTest,
    ::testing::Values(refusedForward("W40001", word, 0, Reason::ZeroCount),
                      refusedBackward("W40001", word, 0, Reason::ZeroCount),
                      refusedForward("", word, 1, Reason::EmptyText),
                      refusedForward("00000000000001@W40001", word, 1, Reason::TextTooLong), // 21 characters
                      refusedForward("W40001", bit, 1, Reason::MissingBitSeparator),         // register bits need "."
                      refusedForward("W40001.1", word, 1, Reason::NumberTooLong),
                      refusedForward("B1", word, 1, Reason::UnknownDevice), // no word device B
                      refusedForward("w40001", word, 1, Reason::UnknownDevice),
                      refusedForward("W30000", word, 1, Reason::OutOfBounds),
                      refusedForward("W4000A", word, 1, Reason::NumberNotDigits),
                      refusedForward("W", word, 1, Reason::EmptyNumber),
                      refusedForward("B0", bit, 1, Reason::OutOfBounds)));

// Counts whose scaled value, or a sum or difference formed from it, passes 32 bits: each would
// land inside the area if the arithmetic wrapped.
INSTANTIATE_TEST_SUITE_P(WideCounts, OffsetAddressTest,
                         ::testing::Values(refusedForward("W40001", 2, 2147483649U,
                                                          Reason::MovePastEnd), // N = 2^32 + 2
                                           refusedForward("W40001", 2, 2147483648U, Reason::MovePastEnd), // N = 2^32
                                           refusedForward("W40001", 6, 1073741824U, Reason::MovePastEnd), // N = 2^32
                                           refusedBackward("W40010", 6, 1073741826U, Reason::MovePastStart),
                                           refusedBackward("W40001.0", bit, 4294967295U, Reason::MovePastStart),
                                           refusedForward("W40001.1", bit, 4294967295U, Reason::MovePastEnd),
                                           refusedForward("W40001.15", bit, 4294967295U, Reason::MovePastEnd),
                                           refusedForward("B1", bit, 4294967295U, Reason::MovePastEnd),
                                           refusedForward("W40001", word, 4294967295U, Reason::MovePastEnd),
                                           joined(refusedForward("W40001", 6, 4294967295U, Reason::MovePastEnd))));

// Joined, the W areas run from 30001 to 65535 and the B areas from 1 to 20000, and a count moves
// that many registers whatever the data type: type 6 with count 1 goes from W40001 to W40002, not
// W40005. W40002.3 back 20 bits, refused within its own area, here lands on W40000.15. The outer
// ends still refuse.
INSTANTIATE_TEST_SUITE_P(
    JoinedAreas, OffsetAddressTest,
    ::testing::Values(joined(forward("W40001", 2, 1, "W40002")), // no item size
                      joined(forward("W40001", 6, 1, "W40002")), joined(backward("W40001", word, 1, "W40000")),
                      joined(forward("W40000", word, 1, "W40001")), joined(backward("W40101", word, 10100, "W30001")),
                      joined(backward("W40002.3", bit, 20, "W40000.15")),
                      joined(forward("W40000.15", bit, 1, "W40001.0")), joined(forward("B1", bit, 10000, "B10001")),
                      joined(forward("B10000", bit, 1, "B10001")), joined(backward("B10001", bit, 1, "B10000")),
                      joined(forward("B1", bit, 19999, "B20000")),
                      joined(refusedBackward("W30001", word, 1, Reason::MovePastStart)),
                      joined(refusedForward("W65535", word, 1, Reason::MovePastEnd)),
                      joined(refusedForward("B20000", bit, 1, Reason::MovePastEnd)),
                      joined(refusedBackward("B1", bit, 1, Reason::MovePastStart)),
                      joined(refusedBackward("W30001.0", bit, 1, Reason::MovePastStart))));

// What a caller needs to explain a refusal in words.
TEST(OffsetAddress, RefusalKeepsRowBoundsCountAndPartsBeforeTheMove) {
    // One item of type 2 is two registers, and 65534 + 2 = 65536 is one past the last register.
    const OffsetAddress moved = offsetAddress("W65534", 2, 1, true, false);
    EXPECT_EQ(moved.reason, Reason::MovePastEnd);
    EXPECT_EQ(moved.stage, OffsetStage::Move);
    EXPECT_TRUE(moved.isWord);
    EXPECT_EQ(moved.range.rowIndex, 0U); // holding registers
    EXPECT_EQ(moved.range.bounds.wordMin, 40001U);
    EXPECT_EQ(moved.range.bounds.wordMax, 65535U);
    EXPECT_EQ(moved.scaledCount, 2U);
    // range keeps the register as it was before the move, so a message can name the start, the
    // count and the bound that was passed.
    EXPECT_EQ(moved.range.wordPart, 65534U);
    EXPECT_EQ(moved.parsed.prefix, "W");
}

// The bit counterpart: 3 - 20 = -17 borrows two registers from 40002, giving 40000, below the
// first holding register.
TEST(OffsetAddress, RegisterBitRefusalKeepsSpanAndBitBeforeTheMove) {
    const OffsetAddress moved = offsetAddress("W40002.3", 0, 20, false, false);
    EXPECT_EQ(moved.reason, Reason::MovePastStart);
    EXPECT_FALSE(moved.isWord);
    EXPECT_EQ(moved.range.rowIndex, 0U);
    // The number of bits in one register, by which a carry or borrow is worked out.
    EXPECT_EQ(moved.bitSpan, 16U);
    EXPECT_EQ(moved.range.wordPart, 40002U);
    EXPECT_EQ(moved.range.bitPart, 3U);
    EXPECT_EQ(moved.scaledCount, 20U);
}

TEST(OffsetAddress, ScaledCountIsExactAbove32Bits) {
    const OffsetAddress moved = offsetAddress("W40001", 2, 2147483649U, true, false);
    // 2147483649 * 2 = 4294967298, which is 2^32 + 2. Kept in 32 bits it would be 2, and the move
    // would wrongly end at W40003 instead of being refused.
    EXPECT_EQ(moved.scaledCount, 4294967298ULL);
    EXPECT_EQ(moved.reason, Reason::MovePastEnd);
}

TEST(OffsetAddress, JoinedAreasReportJoinedBoundsAndUnscaledCount) {
    // Type 6 would scale 3 items to 12 registers in its own area; with joined areas the count
    // stays 3.
    const OffsetAddress words = offsetAddress("W40001", 6, 3, false, true);
    EXPECT_EQ(words.reason, Reason::None);
    EXPECT_EQ(words.scaledCount, 3U);
    // The row is still that of the holding registers, while its lower bound has been widened to
    // the first input register.
    EXPECT_EQ(words.range.rowIndex, 0U);
    EXPECT_EQ(words.range.bounds.wordMin, 30001U);
    EXPECT_EQ(words.range.bounds.wordMax, 65535U);
    // This wordPart, outside range, is the register after the move: 40001 - 3 = 39998.
    EXPECT_EQ(words.wordPart, 39998U);

    // B15000 lies among the inputs, 10001 to 20000, yet the row reported is the one for the coils,
    // because the joined bounds belong to it.
    const OffsetAddress coils = offsetAddress("B15000", 0, 1, true, true);
    EXPECT_EQ(coils.reason, Reason::None);
    EXPECT_EQ(coils.range.rowIndex, 2U); // the coil row takes the inputs in
    EXPECT_EQ(coils.range.bounds.bitMin, 1U);
    EXPECT_EQ(coils.range.bounds.bitMax, 20000U);
    EXPECT_EQ(textView(coils.text), "B15001");
}

TEST(OffsetAddress, OwnAreasDoNotJoin) {
    // The same texts that cross with joined areas stop at the area's end without.
    EXPECT_EQ(offsetAddress("W40001", 1, 1, false, false).reason, Reason::MovePastStart);
    // With joined areas the same call gives B10001, as the JoinedAreas table expects.
    EXPECT_EQ(offsetAddress("B10000", 0, 1, true, false).reason, Reason::MovePastEnd);
    EXPECT_EQ(offsetAddress("W40001", 2, 1, true, false).scaledCount, 2U);
}

// Each call passes the steps before the one it names: a zero count on a good address, an unknown
// prefix, a well-formed number below the lowest register, a good address whose move passes the
// end, and a move that succeeds.
TEST(OffsetAddress, StagesNameTheStepThatRefused) {
    EXPECT_EQ(offsetAddress("W40001", 1, 0, true, false).stage, OffsetStage::Input);
    EXPECT_EQ(offsetAddress("X40001", 1, 1, true, false).stage, OffsetStage::Parse);
    EXPECT_EQ(offsetAddress("W30000", 1, 1, true, false).stage, OffsetStage::Range);
    EXPECT_EQ(offsetAddress("W65535", 1, 1, true, false).stage, OffsetStage::Move);
    EXPECT_EQ(offsetAddress("W65534", 1, 1, true, false).stage, OffsetStage::Written);
}

TEST(OffsetAddress, ParsedPiecesViewTheCallersText) {
    // A named string, because the parsed number points into it and the check below compares
    // addresses; the text must outlive the result.
    const std::string text = "3@W40001";
    const OffsetAddress moved = offsetAddress(text, 1, 1, true, false);
    ASSERT_EQ(moved.reason, Reason::None);
    // Compares pointers rather than characters, so a copy of the number would fail. The offset 3
    // skips "3@W".
    EXPECT_EQ(moved.parsed.number.data(), text.data() + 3);
    EXPECT_EQ(textView(moved.text), "3@W40002");
}

// Every accepted W or B address of 20 characters or fewer yields a result that fits the work
// area; the longest, a 17-digit station and a five-digit coil number, is 24 characters.
TEST(OffsetAddress, LongestResultFitsTheWorkArea) {
    // The input is 17 station digits, "@" and B1, exactly the 20 characters allowed. Joined areas
    // are needed here, since B1 could otherwise move no further than B10000.
    const OffsetAddress moved = offsetAddress("00000000000000001@B1", 0, 19999, true, true);
    ASSERT_EQ(moved.reason, Reason::None);
    EXPECT_EQ(textView(moved.text), "00000000000000001@B20000");
    // 17 digits, "@", the prefix and five digits make 24, so the work area must have room for 25
    // characters with the NUL.
    EXPECT_EQ(moved.text.length, 24U);
}

} // namespace
} // namespace rtuaddr
