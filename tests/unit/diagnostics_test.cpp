// The exports run the lean form of the parser, the range walk, the encoder and the move; the
// tool runs the full form, which also records positions, rows and bounds.  Over texts built
// from every kind of piece, both forms must reach the same verdict and the same results, and
// the exports must write exactly what the full form describes.
#include "rtuaddr.h"

#include "address/address_encoding.h"
#include "address/address_parser.h"
#include "address/range_resolution.h"
#include "arith/address_conversion.h"
#include "arith/offset_address.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace rtuaddr {
namespace {

// Address texts from link parts, station parts, device prefixes and numbers, the good and the
// bad of each, in every combination.
std::vector<std::string> addressTexts() {
    // The bad link parts cover "#" with nothing before it, a letter among the digits, a number
    // above 255, an "@" ahead of the "#", and a second "#".
    constexpr std::array<std::string_view, 7> links{"", "1#", "#", "1x#", "256#", "1@2#", "2#5#"};
    // "007@" is a padded 7. "256@" is one above the largest station, and "99999999999@" is larger
    // than 2^32 = 4294967296, so a reading in 32 bits would overflow.
    constexpr std::array<std::string_view, 7> stations{"", "2@", "@", "007@", "256@", "a@", "99999999999@"};
    constexpr std::array<std::string_view, 5> prefixes{"W", "B", "w", "X", ""};
    // The array sizes are written out, so they must grow with the lists. A size larger than its
    // list compiles and adds empty pieces, which only repeat texts. The pairs 65535/65536 and
    // 40001.15/40001.16 sit on either side of a limit, and "1#2" and "1.5@" put a separator behind
    // the prefix.
    constexpr std::array<std::string_view, 18> numbers{
        "40001", "30001", "65535", "65536",  "40001.15", "40000.0",  "40001.16", "1",    "10001",
        "20001", "",      "4000A", "40001.", ".1",       "123456.1", "1#2",      "1.5@", "00001.015"};
    std::vector<std::string> texts;
    for (const auto link : links) {
        for (const auto station : stations) {
            for (const auto prefix : prefixes) {
                for (const auto number : numbers) {
                    // Joined in the order of the address form, "1#", "2@", "W" and "40001" give
                    // "1#2@W40001". The four empty pieces give the empty text, so the tests cover
                    // that too. In all this makes 7 * 7 * 5 * 18 = 4410 texts.
                    texts.push_back(std::string(link) + std::string(station) + std::string(prefix) +
                                    std::string(number));
                }
            }
        }
    }
    // No piece above holds a blank, so texts with leading blanks are added by hand, along with a
    // station padded with many zeros.
    texts.emplace_back(" 1#2@w40001");
    texts.emplace_back("  b10001");
    texts.emplace_back("000000000000000001@B1");
    return texts;
}

const std::vector<std::string> &texts() {
    // Built on the first call and then shared by the tests. It is const, so a test whose call
    // changes the text in place has to work on a copy.
    static const std::vector<std::string> all = addressTexts();
    return all;
}

TEST(BothForms, ParseAlike) {
    for (const std::string &text : texts()) {
        for (const bool isWord : {true, false}) {
            SCOPED_TRACE(text + (isWord ? " word" : " bit"));
            const SeparatorScan scan = scanSeparators(text.c_str());
            AddressPieces lean{};
            parsePieces<Diagnostics::Verdict>(text, scan, 0, 0, isWord, 1, lean);
            const ParsedAddress full = parseAddress(text, isWord, 1);
            // The checks below choose what to compare by the reason, so a difference here ends the
            // test instead of going on to the next text.
            ASSERT_EQ(lean.reason, full.reason);
            EXPECT_EQ(lean.hasStationPart, full.hasStationPart);
            EXPECT_EQ(lean.stationPart, full.stationPart);
            // The value is left out of the comparison when the station is not a decimal number.
            // The part's own text has already been compared above.
            if (lean.reason != Reason::StationNotDecimal) {
                EXPECT_EQ(lean.stationValue, full.stationValue);
            }
            // Prefix, number and dot are compared only if the parse got beyond the prefix with a
            // known device.
            if (!failedBeforePrefix(lean.reason) && lean.reason != Reason::UnknownDevice) {
                EXPECT_EQ(lean.prefix, full.prefix);
                EXPECT_EQ(lean.number, full.number);
                EXPECT_EQ(lean.numberDot, full.numberDot);
            }

            // The host's parse writes the pieces of the full form: the station always, the
            // prefix and the number once the parse has reached the prefix, else neither.
            std::array<char, 64> station{};
            std::array<char, 8> prefix{};
            std::array<char, 64> number{};
            // The last byte is a NUL so that the buffer still reads as a C string when the call
            // writes nothing, here as seven "~". The number buffer gives 63 in the same way.
            prefix.fill('~');
            prefix.back() = '\0';
            number.fill('~');
            number.back() = '\0';
            const std::string untouchedPrefix(prefix.size() - 1, '~');
            const std::string untouchedNumber(number.size() - 1, '~');
            const int32_t accepted =
                ParseAddress(text.c_str(), isWord ? 1 : 0, 1, station.data(), prefix.data(), number.data());
            EXPECT_EQ(accepted, full.reason == Reason::None ? 1 : 0);
            EXPECT_EQ(std::string_view(station.data()), stationView(full.station));
            if (!failedBeforePrefix(full.reason) && full.reason != Reason::UnknownDevice) {
                EXPECT_EQ(std::string_view(prefix.data()), full.prefix);
                EXPECT_EQ(std::string_view(number.data()), full.number);
            } else {
                // The whole fill is compared, so even a lone NUL written at the front would show
                // up as a shorter text.
                EXPECT_EQ(std::string_view(prefix.data()), untouchedPrefix);
                EXPECT_EQ(std::string_view(number.data()), untouchedNumber);
            }
        }
    }
}

// Compares the tool's encodeAddress with the export GetAddrData on verdict, text, bytes and
// length.
TEST(BothForms, EncodeAlike) {
    for (const std::string &text : texts()) {
        for (const std::uint8_t dataType : std::array<std::uint8_t, 4>{0, 1, 2, 6}) {
            SCOPED_TRACE(text + " type " + std::to_string(dataType));
            // Each side gets its own copy, because both change the text in place and the shared
            // list must stay as it is.
            std::string toolText = text;
            const EncodedAddress full = encodeAddress(toolText, 0, 1, dataType, 1);

            std::string hostText = text;
            // One byte more than the seven the export reports. The eighth shows a write past the
            // end, and is checked for accepted and refused texts alike.
            std::array<std::uint8_t, 8> bytes{};
            bytes.fill(0xEE);
            std::uint8_t length = 0xEE;
            const int32_t accepted = GetAddrData(hostText.data(), 0, 1, dataType, 1, bytes.data(), &length);
            ASSERT_EQ(accepted, full.reason == Reason::None ? 1 : 0);
            // Both upper-case the text in place in the same way.
            EXPECT_EQ(hostText, toolText);
            if (accepted == 1) {
                EXPECT_EQ(std::memcmp(bytes.data(), full.bytes.data(), full.bytes.size()), 0);
                EXPECT_EQ(length, 7);
            } else {
                // A refused text must leave the caller's length as it was.
                EXPECT_EQ(length, 0xEE);
            }
            EXPECT_EQ(bytes[7], 0xEE);
        }
    }
}

// The complete address texts are passed as the number here, so plain numbers such as "40001" come
// only from the combinations with no link, station or prefix. The export answers just 1 or 0, so
// the verdict is all that can be compared.
TEST(BothForms, CheckTheRangeAlike) {
    for (const std::string &text : texts()) {
        for (const bool isWord : {true, false}) {
            for (const std::string_view device : {"W", "B", "W40001", ""}) {
                SCOPED_TRACE(std::string(device) + " " + text + (isWord ? " word" : " bit"));
                const Reason reason = checkValueRange(device, text, isWord);
                // A string_view does not promise a NUL at its end, which the export's C string
                // needs.
                const std::string deviceText(device);
                EXPECT_EQ(CheckPLCValueRange(deviceText.c_str(), text.c_str(), isWord ? 1 : 0),
                          reason == Reason::None ? 1 : 0);
            }
        }
    }
}

TEST(BothForms, MoveAlike) {
    for (const std::string &text : texts()) {
        for (const std::uint8_t dataType : std::array<std::uint8_t, 3>{0, 1, 2}) {
            // For type 1, a step of 1 already takes W65535 past the end. 10000 is exactly the
            // distance between 40001 and 30001, two of the numbers in the list.
            for (const std::uint32_t count : {1U, 20U, 10000U}) {
                for (const bool isForward : {true, false}) {
                    SCOPED_TRACE(text + " type " + std::to_string(dataType) + (isForward ? " + " : " - ") +
                                 std::to_string(count));
                    // The export has no parameter for the last argument, so the false given here
                    // has to match the way GetOffsetAddr works.
                    const OffsetAddress full = offsetAddress(text, dataType, count, isForward, false);
                    std::array<char, 64> result{};
                    // No NUL is set at the end, unlike in the parse test, because the call is
                    // expected to leave a terminated text whether it accepts or refuses.
                    result.fill('~');
                    const int32_t accepted =
                        GetOffsetAddr(text.c_str(), dataType, count, isForward ? 1 : 0, result.data());
                    ASSERT_EQ(accepted, full.reason == Reason::None ? 1 : 0);
                    // A refused move leaves the copy of the text; an accepted one is written over it.
                    const std::string_view written(result.data());
                    EXPECT_EQ(written, accepted == 1 ? textView(full.text) : std::string_view(text));
                    // With a text of 10 characters and a moved text of 6, the NUL lands at index 6
                    // and indexes 7 to 9 keep the old characters. The strict "<" also keeps the
                    // start given to substr within the text, as it would throw beyond the end.
                    if (accepted == 1 && textView(full.text).size() < text.size()) {
                        // The rest of the copy stays behind the moved text's NUL.
                        EXPECT_EQ(std::string_view(result.data() + written.size() + 1),
                                  std::string_view(text).substr(written.size() + 1));
                    }
                }
            }
        }
    }
}

// Each text serves as the base for all 25 pairs of ends, under both data types. The ends mix
// devices, a register bit and a link part so that both mismatch answers can occur.
TEST(BothForms, ConvertAlike) {
    constexpr std::array<std::string_view, 5> ends{"W40001", "W30001", "W40002.1", "B10001", "1#W40001"};
    for (const std::string &base : texts()) {
        for (const auto from : ends) {
            for (const auto to : ends) {
                for (const std::uint8_t dataType : std::array<std::uint8_t, 2>{0, 1}) {
                    const std::string fromText(from);
                    const std::string toText(to);
                    SCOPED_TRACE(fromText + " " + toText + " " + base + " type " + std::to_string(dataType));
                    const AddressConversion full = convertAddress(fromText, toText, base, dataType);
                    std::array<char, 64> result{};
                    result.fill('~');
                    const int32_t answer =
                        ConvertAddress(fromText.c_str(), toText.c_str(), base.c_str(), result.data(), dataType);
                    // A mismatch has its own negative answer and must leave the result alone. The
                    // first byte is enough to tell, since a copy of the base, even an empty one,
                    // would replace the "~". The continue goes on to the next data type.
                    switch (full.mismatch) {
                    case DeviceMismatch::FromTo:
                        EXPECT_EQ(answer, -2);
                        EXPECT_EQ(result[0], '~');
                        continue;
                    case DeviceMismatch::ToBase:
                        EXPECT_EQ(answer, -3);
                        EXPECT_EQ(result[0], '~');
                        continue;
                    case DeviceMismatch::None:
                        break;
                    }
                    // Once the devices agree the answer is 1 even if no moved address comes out.
                    // The result then holds the base unchanged.
                    EXPECT_EQ(answer, 1);
                    const std::string_view written(result.data());
                    EXPECT_EQ(written, full.output == ConversionOutput::MovedAddress ? textView(full.move.text)
                                                                                     : std::string_view(base));
                    // Behind a moved text's NUL the rest of the copy of the base stays.
                    if (written.size() < base.size()) {
                        EXPECT_EQ(std::string_view(result.data() + written.size() + 1),
                                  std::string_view(base).substr(written.size() + 1));
                    }
                }
            }
        }
    }
}

// GetAddrValue returns 0 for accepted and refused texts alike, so the outcome has to be read from
// the device and the value.
TEST(BothForms, ReadAddressValuesAlike) {
    for (const std::string &text : texts()) {
        for (const bool isWord : {true, false}) {
            SCOPED_TRACE(text + (isWord ? " word" : " bit"));
            // The 7 must equal the starting value given to the export below, because the values
            // are compared for refused texts as well.
            const AddressValue full = addressValue(std::string_view(text), isWord, 7);
            std::array<char, 8> device{'~', '\0'};
            int32_t value = 7;
            EXPECT_EQ(GetAddrValue(0, text.c_str(), isWord ? 1 : 0, device.data(), &value), 0);
            EXPECT_EQ(value, full.value);
            // The device is written only for an accepted text. Otherwise the "~" set beforehand
            // must still be there.
            EXPECT_EQ(std::string_view(device.data()), full.reason == Reason::None ? full.device : "~");
        }
    }
}

} // namespace
} // namespace rtuaddr
