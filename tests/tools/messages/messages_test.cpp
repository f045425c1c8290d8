// The wording of refusals and warnings: reason names, texts shown as judged, and the rule,
// position and bound a refusal names.
#include "messages/messages.h"

#include "address/address_parser.h"
#include "address/range_resolution.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace rtuaddr;
using namespace rtuaddr::messages;

namespace {

TEST(Messages, ReasonNamesAreDistinct) {
    std::set<std::string_view> names;
    for (int r = 0; r <= static_cast<int>(Reason::MovePastStart); ++r) {
        const std::string_view name = reasonName(static_cast<Reason>(r));
        EXPECT_NE(name, "unknown");
        EXPECT_TRUE(names.insert(name).second) << name;
    }
}

TEST(Messages, QuotedAndDisplayedTextsShowWhatWasJudged) {
    EXPECT_EQ(quotedText("W\t\"1\"\\"), R"("W\t\"1\"\\")");
    // Controls as JSON writes them (four hex digits: nothing after can extend them); bytes that are
    // not UTF-8 as \xHH, with a hex digit after one escaped too; valid UTF-8 as it stands.
    const std::vector<std::pair<std::string, std::string>> cases{
        {std::string("\x01",     1), R"("\u0001")"},
        {std::string("1\0"
                     "2\0"
                     "3",                      5),
         R"("1\u00002\u00003")"},
        {"\x1B[2J", R"("\u001b[2J")"  },
        {"\xC2\x9B"
         "2J",      R"("\u009b2J")"     },
        {"W\xFF"
         "1x",  R"("W\xff\x31x")"},
        {"W\xFFx",    R"("W\xffx")"       },
        {"\xC3\xA9t\xC3\xA9",      "\"\xC3\xA9t\xC3\xA9\""},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(quotedText(text), expected);
    }
    // Characters that look like a blank, show nothing or reorder the text are escaped too; other
    // valid UTF-8 (the euro sign) shows as itself.
    const std::vector<std::pair<std::string, std::string>> invisible{
        {"W40001\u00A0", R"("W40001\u00a0")"},
        {"\u200BW1",     R"("\u200bW1")"    },
        {"W\u202E1",     R"("W\u202e1")"    },
        {"\uFEFFW1",     R"("\ufeffW1")"    },
        {"W\u30001",     R"("W\u30001")"    },
        {"\u20AC",       "\"\u20AC\""       },
    };
    for (const auto &[text, expected] : invisible) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(quotedText(text), expected);
    }
    // A long text is cut and says how long it was.
    EXPECT_EQ(quotedText(std::string(300, 'A')), "\"" + std::string(200, 'A') + "\"... (300 bytes)");
    EXPECT_EQ(displayText(std::string(300, 'A')), quotedText(std::string(300, 'A')));
    EXPECT_EQ(displayText("\xC3\xA9"), "\"\xC3\xA9\"");
    EXPECT_EQ(displayText("W40001"), "W40001");
    EXPECT_EQ(displayText(""), R"("")");
    EXPECT_EQ(displayText(" W1"), R"(" W1")");
    EXPECT_EQ(displayText("W1 "), R"("W1 ")");
    EXPECT_EQ(displayText("W\t1"), R"("W\t1")");
}

TEST(Messages, ParseRefusalsNameTheRuleAndPosition) {
    const auto explain = [](std::string_view text, bool isWord, std::int32_t station = 1) {
        return explainParse(text, isWord, station, parseAddress(text, isWord, station));
    };
    const Rejection station = explain("1#9x@W40001", true);
    EXPECT_EQ(station.reason, Reason::StationNotDecimal);
    EXPECT_EQ(station.message, R"(the station number "9x" before "@" must be decimal digits ("x" at character 4))");
    EXPECT_EQ(station.index, 3U);
    EXPECT_EQ(explain("W1", true, 300).message, "the default station 300 is above 255");
    EXPECT_EQ(explain("007@b1", true).message, R"(unknown device "b" (devices: W; B is a bit device))");
    EXPECT_EQ(explain("007@b1", true).index, 4U);
    EXPECT_EQ(formatRejection("w1", explain("w1", false)),
              R"(w1: unknown device "w" (devices: W, B; upper case: write W1))");
}

TEST(Messages, RangeRefusalsSayWhichBoundIsPassed) {
    const auto check = [](std::string_view device, std::string_view number, bool isWord) {
        return explainCheck(device, number, isWord, resolveRange(device, number, isWord)).message;
    };
    EXPECT_EQ(check("W", "65536", true), "65536 is above the last holding register (65535)");
    EXPECT_EQ(check("W", "1", true), "1 is below the first input register (30001)");
    EXPECT_EQ(check("W", "40000.16", false), "bit 16 is above 15");
    EXPECT_EQ(check("W", "29999.1", false), "register 29999 is below the first input register (30001)");
    EXPECT_EQ(check("B", "0", false), "0 is below the first coil (1)");
    EXPECT_EQ(check("B", "99999", false), "99999 is above the last discrete input (20000)");
    EXPECT_EQ(
        check("W", "400.1", true),
        R"(the register number "400.1" must be decimal digits ("." at character 5); a register bit is a bit address)");
}

TEST(Messages, EncodeRefusalsCountFromTheTextAsGiven) {
    const auto encode = [](const std::string &text, std::uint8_t dataType, std::uint32_t count) {
        std::string copy = text;
        return explainEncode(text, dataType, count, encodeAddress(copy, 0, 1, dataType, count));
    };
    // Leading blanks are skipped by the encoder but count in the position shown.
    const Rejection r = encode("  W4000x", 1, 1);
    EXPECT_EQ(r.message, R"(the register number "4000x" must be decimal digits ("x" at character 8))");
    EXPECT_EQ(r.index, 7U);
    // The lower-case letters are quoted as written, although the encoder upper-cased them.
    EXPECT_EQ(encode("1#w4000x", 1, 1).message,
              R"(the register number "4000x" must be decimal digits ("x" at character 8))");
    EXPECT_EQ(encode("W65535", 6, 1).message,
              "with 4 registers per item the item would end at 65538, past the last holding register (65535)");
    EXPECT_EQ(encode("W40001", 2, 4294967295U).message,
              "with 4294967295 items of 2 registers the items would end at 8589974590, past the last holding "
              "register (65535)");
}

TEST(Messages, LintWarnsOnlyAboutTextTheParseRefusesAsWritten) {
    EXPECT_EQ(lowerCaseWarning("W40001"), std::nullopt);
    EXPECT_EQ(
        lowerCaseWarning("1#2@w40001"),
        R"(lower-case device "w": encoding upper-cases it, but the parse and the range check refuse it as written; write "1#2@W40001")");
    EXPECT_EQ(leadingBlankWarning("W1"), std::nullopt);
    EXPECT_TRUE(leadingBlankWarning("  W1").has_value());
}

} // namespace
