// Encoding an address text into the 7-byte record for the communication side.
#include "address/address_encoding.h"

#include "common_form_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace rtuaddr {
namespace {

// Encodes address texts with encodeAddress and checks either the seven bytes or the reason for the
// refusal. The table drives the same text through two faster routes, commonEncoding and
// commonParts, which may decline a text but must agree with the full route where they take it. The
// single tests after it cover what the table does not show: the rewriting of the caller's text,
// the defaults for link and station, and the details left behind by a refusal.
struct EncodeCase {
    std::string_view text;
    std::uint8_t dataType;
    // Counts items, not registers: type 2 takes two registers for each item and type 6 takes four.
    std::uint32_t count;
    Reason reason;
    AddrData bytes;
};

std::ostream &operator<<(std::ostream &os, const EncodeCase &c) {
    return os << '"' << c.text << "\" type " << int{c.dataType} << " count " << c.count;
}

class EncodeAddressTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeAddressTest, WritesRecordOrNamesTheRule) {
    const auto &c = GetParam();
    // A copy is needed because encodeAddress upper-cases the text it is given, while the case only
    // views a literal. From the call on, text holds the upper-cased form that the fast routes' own
    // text is compared with.
    std::string text(c.text);
    const EncodedAddress encoded = encodeAddress(text, 0, 1, c.dataType, c.count);
    EXPECT_EQ(encoded.reason, c.reason);
    // After a refusal the bytes are not compared, so the table's none is just a filler there.
    if (c.reason == Reason::None) {
        EXPECT_EQ(encoded.bytes, c.bytes);
    }
    // The one-pass reading of the exports, where it takes the text, gives the same bytes and text.
    if (const auto common = fastpath::commonEncoding(c.text, 0, 1, c.dataType, c.count)) {
        // A fast route that takes a text which the full route refuses fails here.
        EXPECT_EQ(c.reason, Reason::None);
        EXPECT_EQ(common->bytes, c.bytes);
        EXPECT_EQ(common->text, text);
    }
    // So does the pass for a text of known length, with the row and numbers the bytes are made of.
    if (const auto common = fastpath::commonParts(c.text, 0, 1, c.dataType, c.count)) {
        ASSERT_EQ(c.reason, Reason::None);
        EXPECT_EQ(common->bytes, c.bytes);
        EXPECT_EQ(common->text, text);
        EXPECT_EQ(common->encoding.parts.rowIndex, encoded.range.rowIndex);
        EXPECT_EQ(common->encoding.parts.wordPart, encoded.range.wordPart);
        EXPECT_EQ(common->encoding.parts.bitPart, encoded.range.bitPart);
        // The index counts from the start of the whole text, link and station included. at()
        // throws if it lies outside, instead of reading past the end.
        const char prefix = text.at(common->encoding.prefixIndex);
        EXPECT_TRUE(prefix == 'W' || prefix == 'B') << common->encoding.prefixIndex;
    }
    // Both fast routes must accept exactly the same inputs, not merely agree where both answer.
    EXPECT_EQ(fastpath::commonParts(c.text, 0, 1, c.dataType, c.count).has_value(),
              fastpath::commonEncoding(c.text, 0, 1, c.dataType, c.count).has_value());
}

constexpr AddrData none{};

// Bytes 0 and 1 are link and station, byte 2 tells the area, 3 and 4 hold the register and 5 and 6
// the bit, low byte first. W30001.3 gives 0x7531 as 31 75, then bit 03 00. Coils and inputs are
// stored one lower than written: B10001 becomes 10000, 0x2710, so 10 27. An item must fit its area
// whole: W65535 with type 2 would need register 65536, and W40000 with type 6 would run from the
// input registers into the holding registers.
INSTANTIATE_TEST_SUITE_P(
    Records, EncodeAddressTest,
    ::testing::Values(
        EncodeCase{
            " 1#2@w40001", 1, 1, Reason::None, {0x01, 0x02, 0x00, 0x41, 0x9C, 0x00, 0x00}
},
        EncodeCase{"W30001.3", 0, 1, Reason::None, {0x00, 0x01, 0x81, 0x31, 0x75, 0x03, 0x00}},
        EncodeCase{"W40001.15", 0, 0xFFFFFFFF, Reason::None, {0x00, 0x01, 0x80, 0x41, 0x9C, 0x0F, 0x00}},
        EncodeCase{"B1", 0, 1, Reason::None, {0x00, 0x01, 0x82, 0x00, 0x00, 0x00, 0x00}},
        EncodeCase{"B10000", 0, 1, Reason::None, {0x00, 0x01, 0x82, 0x00, 0x00, 0x0F, 0x27}},
        EncodeCase{"B10001", 0, 1, Reason::None, {0x00, 0x01, 0x83, 0x00, 0x00, 0x10, 0x27}},
        EncodeCase{"B20000", 0, 1, Reason::None, {0x00, 0x01, 0x83, 0x00, 0x00, 0x1F, 0x4E}},
        EncodeCase{"200#W40001", 1, 1, Reason::None, {0x48, 0x01, 0x00, 0x41, 0x9C, 0x00, 0x00}}, // 200 & 0x7F
        EncodeCase{"255#255@W65535", 1, 1, Reason::None, {0x7F, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
        EncodeCase{"#W40001", 1, 1, Reason::None, {0x00, 0x01, 0x00, 0x41, 0x9C, 0x00, 0x00}},
        EncodeCase{"1#2#W40001", 1, 1, Reason::None, {0x01, 0x01, 0x00, 0x41, 0x9C, 0x00, 0x00}},
        EncodeCase{"0001#W40001", 1, 1, Reason::None, {0x01, 0x01, 0x00, 0x41, 0x9C, 0x00, 0x00}},
        EncodeCase{"W65534", 2, 1, Reason::None, {0x00, 0x01, 0x00, 0xFE, 0xFF, 0x00, 0x00}},
        EncodeCase{"W65535", 2, 0, Reason::None, {0x00, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00}}, // no count check
        EncodeCase{"W65532", 6, 1, Reason::None, {0x00, 0x01, 0x00, 0xFC, 0xFF, 0x00, 0x00}},
        EncodeCase{"W39997", 6, 1, Reason::None, {0x00, 0x01, 0x01, 0x3D, 0x9C, 0x00, 0x00}},
        EncodeCase{"256#W40001", 1, 1, Reason::LinkOutOfRange, none},
        EncodeCase{"99999999999#W40001", 1, 1, Reason::LinkOutOfRange, none}, // whole value, never wrapped
        EncodeCase{"1x#W40001", 1, 1, Reason::LinkNotDecimal, none},
        EncodeCase{"00000000000000000001#W40001", 1, 1, Reason::LinkTooLong, none},
        EncodeCase{"00000000000000000001@W40001", 1, 1, Reason::StationTooLong, none},
        EncodeCase{"256@W40001", 1, 1, Reason::StationOutOfRange, none},
        EncodeCase{"B00000000000000000001", 0, 1, Reason::NumberWorkAreaTooLong, none},
        EncodeCase{"W65535", 2, 1, Reason::CountDoesNotFit, none},
        EncodeCase{"W40000", 6, 1, Reason::CountDoesNotFit, none},
        EncodeCase{"W40001", 2, 0x80000000, Reason::CountDoesNotFit, none}, // 2^32 registers, not 0
        EncodeCase{"W40001", 6, 0x40000000, Reason::CountDoesNotFit, none},
        EncodeCase{"W40001", 0, 1, Reason::MissingBitSeparator, none}, // a bit address needs its "."
        EncodeCase{"", 1, 1, Reason::UnknownDevice, none}, EncodeCase{"   ", 1, 1, Reason::UnknownDevice, none},
        EncodeCase{"\tW40001", 1, 1, Reason::UnknownDevice, none}, // only blanks are skipped
        EncodeCase{"W40001 ", 1, 1, Reason::NumberTooLong, none},
        EncodeCase{"B40001", 1, 1, Reason::UnknownDevice, none}));

// The text is changed before the address is judged, so a caller finds it upper-cased even when the
// encoding is refused.
TEST(EncodeAddress, UpperCasesTextInPlaceAfterLeadingBlanksAlsoOnFailure) {
    std::string ok = "  1#2@w40001";
    EXPECT_EQ(encodeAddress(ok, 0, 1, 1, 1).reason, Reason::None);
    EXPECT_EQ(ok, "  1#2@W40001");

    std::string bad = " w65536 x\xE9";
    EXPECT_EQ(encodeAddress(bad, 0, 1, 1, 1).reason, Reason::NumberTooLong);
    EXPECT_EQ(bad, " W65536 X\xE9"); // bytes outside a-z stay as they are
}

// The second argument is the default link and lands in byte 0; the third is the default station
// and lands in byte 1.
TEST(EncodeAddress, DefaultsApplyWhenTextHasNoLinkOrStation) {
    std::string text = "W40001";
    const EncodedAddress encoded = encodeAddress(text, 5, 9, 1, 1);
    ASSERT_EQ(encoded.reason, Reason::None);
    EXPECT_EQ(encoded.bytes[0], 5);
    EXPECT_EQ(encoded.bytes[1], 9);
}

// The range is filled in on a refusal too, so a caller can tell which number broke the rule: here
// bit 16, one past the last bit of a register.
TEST(EncodeAddress, ReportsWhereInTheTextTheRuleFailed) {
    std::string text = "2@W40001.16";
    const EncodedAddress encoded = encodeAddress(text, 0, 1, 0, 1);
    EXPECT_EQ(encoded.reason, Reason::OutOfBounds);
    EXPECT_EQ(encoded.range.bitPart, 16U);
    EXPECT_EQ(encoded.range.rowIndex, 1U); // the last candidate tried: input register bits
}

// Type 3 counts as one register rather than being refused.
TEST(WordsPerItem, QuadWordsTakeFourRegisters) {
    EXPECT_EQ(wordsPerItem(1), 1U);
    EXPECT_EQ(wordsPerItem(2), 2U);
    EXPECT_EQ(wordsPerItem(6), 4U);
    EXPECT_EQ(wordsPerItem(3), 1U);
}

} // namespace
} // namespace rtuaddr
