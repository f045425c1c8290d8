// The JSON writer: strings escaped, UTF-8 decoded, members in order.
#include "messages/json.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace rtuaddr;
using namespace rtuaddr::messages;

namespace {

TEST(JsonStrings, EscapesQuotesBackslashesAndControlCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"W40001",                                    R"("W40001")"                          },
        {R"(a"b\c)",                                  R"("a\"b\\c")"                         },
        {"\n\r\t\b\f",                                R"("\n\r\t\b\f")"                      },
        {std::string("\x01\x1f\x7f",                  3),                                      R"("\u0001\u001f\u007f")"},
        {std::string("a\0b",                                           3),                                                                 R"("a\u0000b")"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",                            "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""  }, // valid UTF-8 stays
  // Not UTF-8: U+FFFD for each byte (an object member carries the bytes beside it).
        {"\xFF","\"\xEF\xBF\xBD\""          }, // not UTF-8 at all
        {"\xC3",                                                    "\"\xEF\xBF\xBD\""                                                                                }, // a sequence cut short
        {"\xC0\xAF","\"\xEF\xBF\xBD\xEF\xBF\xBD\""}, // an overlong form
        {"\xED\xA0\x80",                                        "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""                                                                                                                                                  }, // a surrogate
        {"\xC2\x9B",R"("\u009b")"}, // a C1 control (CSI) is escaped, not passed to a terminal
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(expected);
        std::string out;
        const bool valid = appendJsonString(out, text);
        EXPECT_EQ(out, expected);
        // It reports what it replaced, as isValidUtf8 judges the text.
        EXPECT_EQ(valid, isValidUtf8(text));
        EXPECT_EQ(valid, expected.find("\xEF\xBF\xBD") == std::string::npos);
    }
}

TEST(Utf8Sequences, DecodeToLengthAndCodePoint) {
    struct Case {
        std::string text;
        std::size_t length;
        char32_t codePoint;
    };
    const std::vector<Case> cases{
        {.text = "\xC2\x80",         .length = 2, .codePoint = 0x80    },
        {.text = "\xC3\xA9",         .length = 2, .codePoint = 0xE9    },
        {.text = "\xE2\x80\x8B",     .length = 3, .codePoint = 0x200B  },
        {.text = "\xEF\xBB\xBF",     .length = 3, .codePoint = 0xFEFF  },
        {.text = "\xF0\x9F\x98\x80", .length = 4, .codePoint = 0x1F600 },
        {.text = "\xF4\x8F\xBF\xBF", .length = 4, .codePoint = 0x10FFFF},
        {.text = "A",                .length = 0, .codePoint = 0       }, // ASCII is no multi-byte sequence
        {.text = "\x80",             .length = 0, .codePoint = 0       }, // a stray continuation byte
        {.text = "\xE2\x80",         .length = 0, .codePoint = 0       }, // cut by the end of the text
        {.text = "\xE0\x80\x80",     .length = 0, .codePoint = 0       }, // overlong
        {.text = "\xED\xBF\xBF",     .length = 0, .codePoint = 0       }, // a surrogate
        {.text = "\xF4\x90\x80\x80", .length = 0, .codePoint = 0       }, // above U+10FFFF
    };
    for (const auto &[text, length, codePoint] : cases) {
        SCOPED_TRACE(text);
        const Utf8Sequence sequence = decodeUtf8(text, 0);
        EXPECT_EQ(sequence.length, length);
        EXPECT_EQ(static_cast<std::uint32_t>(sequence.codePoint), static_cast<std::uint32_t>(codePoint));
        EXPECT_EQ(utf8SequenceLength(text, 0), length);
    }
}

TEST(JsonObjects, MarkTextThatIsNotUtf8WithItsBytes) {
    JsonObject object;
    object.text("text", "W4\xFF").text("name", "ok");
    EXPECT_EQ(object.finish(), "{\"text\":\"W4\xEF\xBF\xBD\",\"textBytes\":\"5734ff\",\"name\":\"ok\"}");
}

TEST(JsonObjects, BuildMembersInOrder) {
    JsonArray list;
    list.number(1).text("two").raw("{}");
    JsonObject object;
    object.text("a", "x").number("b", -5).boolean("c", true).null("d").raw("e", list.finish());
    EXPECT_EQ(object.finish(), R"({"a":"x","b":-5,"c":true,"d":null,"e":[1,"two",{}]})");
    EXPECT_EQ(JsonObject().finish(), "{}");
    EXPECT_EQ(JsonArray().finish(), "[]");
    // A long answer's text is moved out, not copied: the same text as the copy.
    const std::string copied = object.finish();
    EXPECT_EQ(std::move(object).finish(), copied);
    const std::string listed = list.finish();
    EXPECT_EQ(std::move(list).finish(), listed);
}

} // namespace
