// The pure helpers of the rtuaddr tool: CSV splitting, column and data-type names, JSON strings,
// argument parsing, the Modbus mapping and the wording of messages.
#include "cli/commands.h"
#include "cli/options.h"
#include "ground/modbus_map.h"
#include "ground/value_type.h"
#include "messages/json.h"
#include "messages/messages.h"
#include "taglist/columns.h"
#include "taglist/csv.h"

#include "address/address_parser.h"
#include "address/range_resolution.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace rtuaddr;
using namespace rtuaddr::cli;

namespace {

struct CsvCase {
    std::string record;
    std::vector<std::string> fields;
    bool openQuote;
};

std::ostream &operator<<(std::ostream &os, const CsvCase &c) {
    return os << '"' << c.record << '"';
}

class CsvSplitTest : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvSplitTest, SplitsFieldsAtCommasOutsideQuotes) {
    const CsvCase &c = GetParam();
    // Reuse a vector that holds longer old fields: the split must replace them, not append.
    std::vector<std::string> fields{"old old old", "old", "old", "old", "old", "old"};
    const CsvSplit split = splitCsvRecord(c.record, fields);
    EXPECT_EQ(split.openQuote, c.openQuote);
    ASSERT_EQ(split.fieldCount, c.fields.size());
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
        EXPECT_EQ(fields[i], c.fields[i]) << "field " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Records, CsvSplitTest,
                         ::testing::Values(
                             CsvCase{
                                 "a,b,c", {"a", "b", "c"},
                                  false
},
                             CsvCase{"", {""}, false}, CsvCase{"a,,", {"a", "", ""}, false},
                             CsvCase{",a", {"", "a"}, false}, CsvCase{R"("a,b",c)", {"a,b", "c"}, false},
                             CsvCase{R"("say ""hi""",x)", {R"(say "hi")", "x"}, false},
                             CsvCase{R"("",x)", {"", "x"}, false},
                             CsvCase{R"(a"b,c)", {R"(a"b)", "c"}, false},     // a quote inside an unquoted field
                             CsvCase{R"("ab"cd,e)", {"abcd", "e"}, false},    // text after the closing quote is kept
                             CsvCase{" W40001 ,x", {" W40001 ", "x"}, false}, // blanks are the field's own
                             CsvCase{"a,\"two\nlines\",b", {"a", "two\nlines", "b"}, false},
                             // a quote left open: its field runs to the end, and no field of a record before is left
                             CsvCase{R"(a,"open)", {"a", "open"}, true},
                             CsvCase{R"(a,"x"",y)", {"a", R"(x",y)"}, true}));

TEST(CsvColumns, FindsNamesRegardlessOfCaseAndBlanks) {
    const std::vector<std::string> header{"Name", " ADDRESS ", "type", "address"};
    EXPECT_EQ(findColumn(header, header.size(), "address"), 1U);
    EXPECT_EQ(findColumn(header, header.size(), "Type"), 2U);
    EXPECT_EQ(findColumn(header, header.size(), "description"), std::nullopt);
    // Only the fields of the record count, whatever the vector holds beyond them.
    EXPECT_EQ(findColumn(header, 1, "type"), std::nullopt);
}

TEST(CsvColumns, FirstLineDecidesTheLayout) {
    struct Case {
        std::string_view path;
        std::string_view firstLine;
        bool optionGiven;
        std::optional<char> givenDelimiter;
        ListLayout expected;
    };
    const std::vector<Case> cases{
  // a plain list: no delimiter, no .csv, no address header, no option
        {"tags.txt", "W40001",       false, std::nullopt, {.csv = false, .delimiter = '\0', .names = {}}               },
        {"tags.txt", "W40001",       true,  std::nullopt, {.csv = true, .delimiter = ',', .names = {"W40001"}}         },
        {"TAGS.CSV", "W40001",       false, std::nullopt, {.csv = true, .delimiter = ',', .names = {"W40001"}}         },
        {"tags.txt", " Address ",    false, std::nullopt, {.csv = true, .delimiter = ',', .names = {"Address"}}        },
 // the delimiter found, names trimmed of blanks and tabs and unquoted
        {"tags.txt",
         " Name ;\tAddress;Type",    false,
         std::nullopt,
         {.csv = true, .delimiter = ';', .names = {"Name", "Address", "Type"}}                                         },
        {"tags.txt",
         "\"a,b\"\tAddress",         false,
         std::nullopt,
         {.csv = true, .delimiter = '\t', .names = {"a,b", "Address"}}                                                 },
 // a delimiter given wins over the one found
        {"tags.txt", "Name;Address", true,  ';',          {.csv = true, .delimiter = ';', .names = {"Name", "Address"}}},
        {"tags.txt", "Name;Address", true,  ',',          {.csv = true, .delimiter = ',', .names = {"Name;Address"}}   },
    };
    for (const auto &[path, firstLine, optionGiven, givenDelimiter, expected] : cases) {
        SCOPED_TRACE(firstLine);
        const ListLayout layout = firstLineLayout(path, firstLine, optionGiven, givenDelimiter);
        EXPECT_EQ(layout.csv, expected.csv);
        EXPECT_EQ(layout.delimiter, expected.delimiter);
        EXPECT_EQ(layout.names, expected.names);
    }
}

TEST(CsvColumns, ATypeOrNameColumnIsNoneWhenItIsTheAddressColumn) {
    EXPECT_EQ(besideAddress(2, 1), 2U);
    EXPECT_EQ(besideAddress(1, 1), std::nullopt);
    EXPECT_EQ(besideAddress(std::nullopt, 0), std::nullopt);
}

TEST(DataTypes, NamesAndNumbersGiveTheDataType) {
    const std::vector<std::pair<std::string, std::optional<std::uint8_t>>> cases{
        {"bool",    0           },
        {"BOOL",    0           },
        {"int16",   1           },
        {"uint16",  1           },
        {"int32",   2           },
        {"Float",   2           },
        {"uint32",  2           },
        {"int64",   6           },
        {"uint64",  6           },
        {"double",  6           },
        {" int32 ", 2           },
        {"0",       0           },
        {"255",     255         },
        {"007",     7           },
        {"256",     std::nullopt},
        {"-1",      std::nullopt},
        {"+1",      std::nullopt},
        {"",        std::nullopt},
        {"REAL",    2           }, // IEC 61131-3
        {"INT",     1           },
        {"UINT",    1           },
        {"DINT",    2           },
        {"UDINT",   2           },
        {"LREAL",   6           },
        {"BCD",     1           }, // OPC servers
        {"LBCD",    2           },
        {"LINT",    6           },
        {"ULINT",   6           },
        {"WORD",    1           },
        {"DWORD",   2           },
        {"Boolean", 0           }, // HMI and OPC names
        {"Float32", 2           },
        {"Float64", 6           },
        {"Int16",   1           },
        {"UInt32",  2           },
        {"string",  1           }, // a register per two characters: driverType adds the length
        {"SINT",    std::nullopt}, // 8-bit types have no register form the driver knows
        {"2x",      std::nullopt}
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseDataType(text), expected);
    }
    EXPECT_EQ(dataTypeNameList(),
              "bool, int16, uint16, int32, uint32, float, int64, uint64, double, bcd16, bcd32, string");
}

TEST(DataTypes, ValueTypesOfTheDeviceCommandsTakeTheSameSynonyms) {
    const std::vector<std::pair<std::string, ValueType>> cases{
        {"INT",     ValueType::Int16 },
        {"UINT",    ValueType::Uint16},
        {"WORD",    ValueType::Uint16},
        {"DINT",    ValueType::Int32 },
        {"UDINT",   ValueType::Uint32},
        {"DWORD",   ValueType::Uint32},
        {"REAL",    ValueType::Float },
        {"Float32", ValueType::Float },
        {"LINT",    ValueType::Int64 },
        {"ULINT",   ValueType::Uint64},
        {"LREAL",   ValueType::Double},
        {"Boolean", ValueType::Bool  },
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseValueType(text), expected);
    }
}

TEST(DataTypes, DescribesWhatAnItemOccupies) {
    EXPECT_EQ(describeDataType(0), "1 bit");
    EXPECT_EQ(describeDataType(1), "1 register");
    EXPECT_EQ(describeDataType(2), "2 registers");
    EXPECT_EQ(describeDataType(6), "4 registers");
    EXPECT_EQ(describeDataType(3), "1 register");
}

TEST(DataTypes, InfersBitForCoilsAndRegisterBits) {
    const std::vector<std::pair<std::string, std::uint8_t>> cases{
        {"W40001",   1},
        {"B1",       0},
        {"b1",       0},
        {"W40001.3", 0},
        {"2@B5",     0},
        {"1#2@B5",   0},
        {"1#W40001", 1},
        {" B1",      0},
        {"",         1},
        {"X1",       1}
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(inferredDataType(text), expected);
    }
}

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
}

constexpr std::array<OptionDef, 3> testOptions{
    {
     {.name = "bit", .valueName = "", .help = ""},
     {.name = "station", .valueName = "N", .help = ""},
     {.name = "json", .valueName = "", .help = ""},
     }
};

std::optional<std::string> parse(std::vector<std::string_view> args, Arguments &out) {
    return parseArguments(args, testOptions, out);
}

TEST(Arguments, TakesLongOptionsInBothForms) {
    Arguments a;
    ASSERT_EQ(parse({"W1", "--station=7", "--bit", "--station", "-3", "-", "-12", "--", "--json"}, a), std::nullopt);
    EXPECT_EQ(a.positional, (std::vector<std::string>{"W1", "-", "-12", "--json"}));
    EXPECT_TRUE(a.has("bit"));
    EXPECT_FALSE(a.has("json"));
    EXPECT_EQ(a.value("station"), "-3"); // the last occurrence counts
}

TEST(Arguments, RefusesWhatNoOptionTakes) {
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases{
        {{"--nope"},    "unknown option \"--nope\""  },
        {{"-x"},        "unknown option \"-x\""      },
        {{"--bit=1"},   "--bit takes no value"       },
        {{"--station"}, "--station needs a value (N)"},
    };
    for (const auto &[args, message] : cases) {
        SCOPED_TRACE(message);
        Arguments a;
        EXPECT_EQ(parse(args, a), message);
    }
    Arguments help;
    ASSERT_EQ(parse({"-h"}, help), std::nullopt);
    EXPECT_TRUE(help.has("help"));
}

TEST(Arguments, NumbersAreWholeAndBounded) {
    EXPECT_EQ(parseInteger("42"), 42);
    EXPECT_EQ(parseInteger("-42"), -42);
    EXPECT_EQ(parseInteger("+42"), 42);
    EXPECT_EQ(parseInteger("4x"), std::nullopt);
    EXPECT_EQ(parseInteger(""), std::nullopt);
    EXPECT_EQ(parseInteger("+-1"), std::nullopt);
    EXPECT_EQ(parseInteger("99999999999999999999"), std::nullopt);

    Arguments a;
    ASSERT_EQ(parse({"--station=256"}, a), std::nullopt);
    std::string error;
    EXPECT_EQ(integerOption(a, "station", 0, 255, 1, error), std::nullopt);
    EXPECT_EQ(error, "--station must be a number from 0 to 255, not \"256\"");
    Arguments none;
    EXPECT_EQ(integerOption(none, "station", 0, 255, 1, error), 1);
}

TEST(ModbusMapping, EveryAreaHasItsFunctionCodesAndReference) {
    struct Case {
        bool isWord;
        std::size_t row;
        std::uint32_t wordPart, bitPart, quantity;
        std::uint8_t read;
        std::uint32_t address;
        std::string mbpoll;
    };
    const std::vector<Case> cases{
        {true,  0, 40001, 0,     2, 0x03, 0,     "-a 1 -t 4 -r 1 -c 2"    },
        {true,  0, 65535, 0,     1, 0x03, 25534, "-a 1 -t 4 -r 25535"     },
        {true,  1, 30001, 0,     4, 0x04, 0,     "-a 1 -t 3 -r 1 -c 4"    },
        {true,  1, 40000, 0,     1, 0x04, 9999,  "-a 1 -t 3 -r 10000"     },
        {false, 0, 40001, 15,    9, 0x03, 0,     "-a 1 -t 4 -r 1"         }, // a register bit reads its one register
        {false, 1, 30001, 3,     1, 0x04, 0,     "-a 1 -t 3 -r 1"         },
        {false, 2, 0,     1,     1, 0x01, 0,     "-a 1 -t 0 -r 1"         },
        {false, 2, 0,     10000, 8, 0x01, 9999,  "-a 1 -t 0 -r 10000 -c 8"},
        {false, 3, 0,     10001, 1, 0x02, 0,     "-a 1 -t 1 -r 1"         },
        {false, 3, 0,     20000, 0, 0x02, 9999,  "-a 1 -t 1 -r 10000"     }, // a count of 0 reads one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mbpoll);
        const ModbusMapping mapping = modbusMapping(c.isWord, c.row, c.wordPart, c.bitPart, c.quantity);
        ASSERT_NE(mapping.area, nullptr);
        EXPECT_EQ(mapping.area->readFunction, c.read);
        EXPECT_EQ(mapping.protocolAddress, c.address);
        EXPECT_EQ(mbpollArguments(mapping, 1), c.mbpoll);
    }
    EXPECT_EQ(modbusAreaOf(0x00)->writeSingle, 0x06);
    EXPECT_EQ(modbusAreaOf(0x00)->writeMultiple, 0x10);
    EXPECT_EQ(modbusAreaOf(0x82)->writeSingle, 0x05);
    EXPECT_EQ(modbusAreaOf(0x82)->writeMultiple, 0x0F);
    EXPECT_EQ(modbusAreaOf(0x80)->writeSingle, 0x16); // a register bit: the mask write alone
    EXPECT_EQ(modbusAreaOf(0x80)->writeMultiple, 0);
    EXPECT_EQ(modbusAreaOf(0x81)->writeSingle, 0);
    EXPECT_EQ(modbusAreaOf(0x01)->writeSingle, 0);
    EXPECT_EQ(modbusAreaOf(0x83)->writeSingle, 0);
    EXPECT_EQ(modbusAreaOf(0x42), nullptr);
    EXPECT_EQ(functionCodeText(0x0F), "0x0F");
}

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
