// Measuring an address as one number and carrying the distance between two addresses over to a
// third, across the joined register areas and the joined coil and input areas.
#include "arith/address_conversion.h"

#include "common_form_paths.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace rtuaddr {
namespace {

struct ValueCase {
    std::string_view text;
    bool isWord;
    std::int32_t previous;
    Reason reason;
    std::string_view device;
    std::int32_t value;
};

std::ostream &operator<<(std::ostream &os, const ValueCase &c) {
    return os << '"' << c.text << "\" " << (c.isWord ? "word" : "bit") << " previous " << c.previous;
}

class AddressValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(AddressValueTest, CountsInTheUnitOfTheDevice) {
    const auto &c = GetParam();
    const AddressValue reading = addressValue(c.text, c.isWord, c.previous);
    EXPECT_EQ(reading.reason, c.reason);
    EXPECT_EQ(reading.device, c.device);
    EXPECT_EQ(reading.value, c.value);
}

INSTANTIATE_TEST_SUITE_P(ValidAddresses, AddressValueTest,
                         ::testing::Values(ValueCase{"W40001", true, 0, Reason::None, "W", 40001},
                                           ValueCase{"1#2@W40001", true, 0, Reason::None, "W", 40001},
                                           ValueCase{"@W40001", true, 0, Reason::None, "W", 40001},
                                           ValueCase{"W40001.05", false, 0, Reason::None, "W",
                                                     640021}, // 40001 * 16 + 5
                                           ValueCase{"W30001.15", false, 0, Reason::None, "W", 480031},
                                           ValueCase{"W65535.15", false, 0, Reason::None, "W", 1048575},
                                           ValueCase{"B00010", false, 0, Reason::None, "B", 10},
                                           ValueCase{"W1", true, 0, Reason::None, "W", 1})); // bounds are not looked at

// Word and coil/input readings build on the caller's value; register bits replace it.
INSTANTIATE_TEST_SUITE_P(PreviousValue, AddressValueTest,
                         ::testing::Values(ValueCase{"W40001", true, 7, Reason::None, "W", 740001},
                                           ValueCase{"B00010", false, 7, Reason::None, "B", 700010},
                                           ValueCase{"W40001.05", false, 7, Reason::None, "W", 640021},
                                           ValueCase{"W5", true, -1, Reason::None, "W", -5}));

// No row matches: the reading reports it and keeps the caller's value.
INSTANTIATE_TEST_SUITE_P(NoRow, AddressValueTest,
                         ::testing::Values(ValueCase{"1#W40001", true, 7, Reason::UnknownDevice, "", 7},
                                           ValueCase{"X1", true, 0, Reason::UnknownDevice, "", 0},
                                           ValueCase{"B1", true, 3, Reason::UnknownDevice, "", 3},
                                           ValueCase{"w40001", true, 0, Reason::UnknownDevice, "", 0},
                                           ValueCase{"", false, 9, Reason::UnknownDevice, "", 9},
                                           ValueCase{"2@", false, 9, Reason::UnknownDevice, "", 9}));

// Malformed numbers give the value the digit walk computes: no character is tested against the
// radix, any non-digit counts 0, A-F count 10-15, the bit is 16 bits wide, and the arithmetic
// wraps modulo 2^32.
INSTANTIATE_TEST_SUITE_P(
    MalformedNumbers, AddressValueTest,
    ::testing::Values(ValueCase{"W40001.05", true, 0, Reason::None, "W", 40001005}, // "." counts 0 in a word
                      ValueCase{"W4000A", true, 0, Reason::None, "W", 40010},
                      ValueCase{"W4000a", true, 0, Reason::None, "W", 40010},
                      ValueCase{"W", true, 7, Reason::None, "W", 7}, // no digits: the value as it was
                      ValueCase{"W99999999999", true, 0, Reason::None, "W", 1215752191},
                      ValueCase{"W40001.99999", false, 0, Reason::None, "W", 40001 * 16 + 34463},
                      ValueCase{"W99999999999.1", false, 0, Reason::None, "W", -2022801423},
                      ValueCase{"W40001.1.2", false, 0, Reason::None, "W", 40001 * 16 + 102},
                      // Without "." the register is 0 and the bit digits run from index 0 of the
                      // whole text, station part and prefix included: "2@W40001" reads as
                      // 2 0 0 4 0 0 0 1 = 20040001, which is 51521 in 16 bits.
                      ValueCase{"W40001", false, 0, Reason::None, "W", 40001},
                      ValueCase{"2@W40001", false, 0, Reason::None, "W", 51521},
                      ValueCase{"2@W40001", false, 7, Reason::None, "W", 51521},
                      ValueCase{"W.5", false, 0, Reason::None, "W", 5}));

TEST(AddressValue, ReadsPositionsAtFullWidth) {
    // An "@" far beyond index 255 still places the prefix right after it.
    std::string text(300, '9');
    text += "@W40001";
    const AddressValue reading = addressValue(text, true, 0);
    EXPECT_EQ(reading.reason, Reason::None);
    EXPECT_EQ(reading.devicePosition, 301U);
    EXPECT_EQ(reading.value, 40001);
}

TEST(AddressValue, EndsOnLongTextsWithoutReadingPastThem) {
    // A long run of digits wraps and ends; only the view's characters are read, so a buffer whose
    // tail is not part of the text does not change the value.
    const std::string buffer = std::string("W") + std::string(100000, '1') + "999";
    const std::string_view text(buffer.data(), buffer.size() - 3);
    const AddressValue reading = addressValue(text, true, 0);
    std::uint32_t expected = 0;
    for (std::size_t i = 0; i < 100000; ++i) {
        expected = expected * 10U + 1U;
    }
    EXPECT_EQ(reading.value, static_cast<std::int32_t>(expected));

    const std::string bits = "W" + std::string(70000, '7') + "." + std::string(70000, '3');
    EXPECT_EQ(addressValue(bits, false, 0).reason, Reason::None);
}

TEST(AddressValue, TakesTheFirstRowWhateverItsBounds) {
    // W30001 is an input register, yet the first W row, the holding registers, is taken.
    EXPECT_EQ(addressValue("W30001", true, 0).rowIndex, 0U);
    EXPECT_EQ(addressValue("B15000", false, 0).rowIndex, 2U);
    EXPECT_EQ(addressValue("W30001.1", false, 0).rowIndex, 0U);
}

struct ConversionCase {
    std::string_view from;
    std::string_view to;
    std::string_view base;
    std::uint8_t dataType;
    DeviceMismatch mismatch;
    ConversionOutput output;
    std::string_view result; // the moved address when output is MovedAddress
};

std::ostream &operator<<(std::ostream &os, const ConversionCase &c) {
    return os << '(' << c.from << ", " << c.to << ", " << c.base << ") dataType " << static_cast<int>(c.dataType);
}

ConversionCase moved(std::string_view from, std::string_view to, std::string_view base, std::uint8_t dataType,
                     std::string_view result) {
    return {from, to, base, dataType, DeviceMismatch::None, ConversionOutput::MovedAddress, result};
}
ConversionCase copied(std::string_view from, std::string_view to, std::string_view base, std::uint8_t dataType) {
    return {from, to, base, dataType, DeviceMismatch::None, ConversionOutput::CopyOfBase, ""};
}
ConversionCase mismatched(std::string_view from, std::string_view to, std::string_view base, std::uint8_t dataType,
                          DeviceMismatch mismatch) {
    return {from, to, base, dataType, mismatch, ConversionOutput::Nothing, ""};
}

class ConvertAddressTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConvertAddressTest, CarriesTheDistanceOverToTheBase) {
    const auto &c = GetParam();
    const AddressConversion conversion = convertAddress(c.from, c.to, c.base, c.dataType);
    EXPECT_EQ(conversion.mismatch, c.mismatch);
    EXPECT_EQ(conversion.output, c.output);
    if (c.output == ConversionOutput::MovedAddress) {
        EXPECT_EQ(conversion.move.reason, Reason::None);
        EXPECT_EQ(textView(conversion.move.text), c.result);
    }
    // The one-pass reading of three texts of the common form, where it takes them, agrees.
    if (const auto common = fastpath::commonConversion(c.from, c.to, c.base, c.dataType)) {
        EXPECT_EQ(c.mismatch, DeviceMismatch::None);
        EXPECT_EQ(common->output, c.output);
        EXPECT_EQ(common->text, c.result);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registers, ConvertAddressTest,
    ::testing::Values(moved("W40001", "W40011", "W40101", 1, "W40111"),
                      moved("W40011", "W40001", "W40101", 1, "W40091"),
                      moved("W40001", "W30001", "W40101", 1, "W30101"), // into the input registers
                      moved("W39990", "W40000", "W39995", 1, "W40005"), // into the holding registers
                      moved("W40001", "W40002", "W40101", 2, "W40102"), // no item size
                      moved("W40001", "W40002", "W40101", 6, "W40102"),
                      moved("W1", "W11", "W40001", 1, "W40011"), // the first two are not range-tested
                      copied("W40001", "W40002", "W65535", 1),   // the move does not fit
                      copied("W40001", "W40001", "W40101", 1)));

INSTANTIATE_TEST_SUITE_P(RegisterBitsCoilsAndInputs, ConvertAddressTest,
                         ::testing::Values(moved("W40001.15", "W40002.1", "W40010.0", 0, "W40010.2"),
                                           moved("W40001.0", "W40001.1", "W40001.15", 0, "W40002.0"),
                                           moved("W40002.0", "W40001.15", "W40001.0", 0, "W40000.15"),
                                           moved("B1", "B10001", "B5", 0, "B10005"), // coils into inputs
                                           moved("B1", "B2", "B00005", 0, "B6"), copied("B5", "B1", "B3", 0)));

INSTANTIATE_TEST_SUITE_P(StationAndLink, ConvertAddressTest,
                         ::testing::Values(moved("1@W40001", "2@W40003", "3@W40010", 1, "3@W40012"),
                                           moved("W40001", "W40002", "2#5@W40101", 1, "5@W40102"), // link part dropped
                                           copied("W40001", "W40001", "007@W40101", 1))); // distance 0: exact copy

INSTANTIATE_TEST_SUITE_P(
    Devices, ConvertAddressTest,
    ::testing::Values(mismatched("W40001", "B1", "W40001", 0, DeviceMismatch::FromTo),
                      mismatched("W40001", "W40002", "B1", 0, DeviceMismatch::ToBase),
                      mismatched("1#W40001", "W40002", "W40010", 1, DeviceMismatch::FromTo), // link, no station
                      mismatched("W40001", "W40001", "2#W40101", 1, DeviceMismatch::ToBase),
                      mismatched("X1", "X2", "W40001", 1, DeviceMismatch::ToBase),
                      mismatched("W40001", "X2", "X3", 1, DeviceMismatch::FromTo),
                      copied("X1", "X2", "X3", 1), // no text matches: empty devices agree, distance 0
                      // Register-bit texts without "." read their bit digits from index 0: one bit apart.
                      moved("W40001", "W40002", "W40003.1", 0, "W40003.2")));

TEST(ConvertAddress, DistanceWrapsLikeTheValues) {
    // 2147483647 and 2147483648 read as INT32_MAX and INT32_MIN: one step apart modulo 2^32.
    const AddressConversion conversion = convertAddress("W2147483647", "W2147483648", "W40001", 1);
    EXPECT_EQ(conversion.distance, 1);
    EXPECT_EQ(conversion.output, ConversionOutput::MovedAddress);
    EXPECT_EQ(textView(conversion.move.text), "W40002");
}

TEST(ConvertAddress, LargestBackwardDistanceIsRefusedByTheMove) {
    // From INT32_MIN to 0 is -2^31 modulo 2^32; its magnitude still fits the count and is refused.
    const AddressConversion conversion = convertAddress("W2147483648", "W0", "W40001", 1);
    EXPECT_EQ(conversion.distance, INT32_MIN);
    EXPECT_EQ(conversion.output, ConversionOutput::CopyOfBase);
    EXPECT_EQ(conversion.move.reason, Reason::MovePastStart);
    EXPECT_EQ(conversion.move.scaledCount, 2147483648ULL);
}

TEST(ConvertAddress, RefusedMoveSaysWhy) {
    const AddressConversion conversion = convertAddress("W40001", "W40002", "W65535", 1);
    EXPECT_EQ(conversion.distance, 1);
    EXPECT_EQ(conversion.output, ConversionOutput::CopyOfBase);
    EXPECT_EQ(conversion.move.reason, Reason::MovePastEnd);
    EXPECT_EQ(conversion.move.range.bounds.wordMin, 30001U); // judged by the joined areas
    EXPECT_EQ(conversion.move.range.bounds.wordMax, 65535U);
}

TEST(ConvertAddress, ReadsEachTextFromZero) {
    const AddressConversion conversion = convertAddress("W40001", "W40011", "W40101", 1);
    EXPECT_EQ(conversion.from.value, 40001);
    EXPECT_EQ(conversion.to.value, 40011);
    EXPECT_EQ(conversion.base.value, 40101);
    EXPECT_EQ(conversion.distance, 10);
}

TEST(ConvertAddress, DataTypeSelectsTheDeviceKindOnly) {
    // B is a bit device: as word devices no row matches any of the three texts.
    EXPECT_EQ(convertAddress("B1", "B2", "B3", 1).output, ConversionOutput::CopyOfBase);
    EXPECT_EQ(convertAddress("B1", "B2", "B3", 1).distance, 0);
    EXPECT_EQ(textView(convertAddress("B1", "B2", "B3", 0).move.text), "B4");
}

} // namespace
} // namespace rtuaddr
