// The command line: long options in both forms, what no option takes, and bounded numbers.
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/serve_options.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace rtuaddr::cli;

namespace {

// An empty valueName makes the option a flag; a non-empty one makes it take a value, and the word
// is shown in the refusal, as in "--station needs a value (N)".
constexpr std::array<OptionDef, 5> testOptions{
    {
     {.name = "bit", .valueName = "", .help = ""},
     {.name = "station", .valueName = "N", .help = ""},
     {.name = "json", .valueName = "", .help = ""},
     {.name = "bit-write", .valueName = "W", .help = ""},
     {.name = "publish-on", .valueName = "W", .help = ""},
     }
};

// Gives nullopt when the whole line was taken and the refusal text otherwise, so a test compares
// the result directly with one or the other.
std::optional<std::string> parse(std::vector<std::string_view> args, Arguments &out) {
    return parseArguments(args, testOptions, out);
}

TEST(Arguments, TakesLongOptionsInBothForms) {
    Arguments a;
    // "--station" takes the next argument even when it starts with a dash, so "-3" is its value
    // and replaces the earlier 7. A lone "-" and the negative number "-12" stay positional, and
    // after "--" even "--json" is positional, which is why has("json") is false below.
    ASSERT_EQ(parse({"W1", "--station=7", "--bit", "--station", "-3", "-", "-12", "--", "--json"}, a), std::nullopt);
    EXPECT_EQ(a.positional, (std::vector<std::string>{"W1", "-", "-12", "--json"}));
    EXPECT_TRUE(a.has("bit"));
    EXPECT_FALSE(a.has("json"));
    EXPECT_EQ(a.value("station"), "-3"); // the last occurrence counts
}

TEST(Arguments, RefusesWhatNoOptionTakes) {
    // A dash with a letter, "-x", is refused as an option, unlike the "-12" taken as positional
    // above. A flag refuses "=1" rather than ignoring it, and "--station" at the end of the line
    // has nothing left to take.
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
    // "-h" is taken and stored under the name "help", though testOptions holds neither.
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
    // Twenty digits pass the largest 64-bit integer, about 9.2e18, so the text is refused instead
    // of wrapping or being clamped.
    EXPECT_EQ(parseInteger("99999999999999999999"), std::nullopt);

    Arguments a;
    // Parsing does not look at the number: "--station=256" is taken here and refused only when
    // integerOption reads it against 0 to 255.
    ASSERT_EQ(parse({"--station=256"}, a), std::nullopt);
    std::string error;
    EXPECT_EQ(integerOption(a, "station", 0, 255, 1, error), std::nullopt);
    EXPECT_EQ(error, "--station must be a number from 0 to 255, not \"256\"");
    Arguments none;
    // With the option not given, the default 1 comes back; nullopt is kept for a refused value, so
    // a caller can tell the two apart.
    EXPECT_EQ(integerOption(none, "station", 0, 255, 1, error), 1);
}

// A word option sets the value of its word, leaves the value alone when not given, and names its
// words in the table's order when the word is none of them (matched whole and by case).
TEST(Arguments, WordOptionsTakeOnlyTheirWords) {
    // The values start at 1, so the 0 that each case starts from can only mean that wordOption
    // left the value alone.
    constexpr std::array<std::pair<std::string_view, int>, 3> three{
        {{"mask", 1}, {"read-modify-write", 2}, {"auto", 3}}
    };
    constexpr std::array<std::pair<std::string_view, int>, 2> two{
        {{"change", 10}, {"every", 20}}
    };
    const struct {
        std::vector<std::string_view> args;
        // The value expected after the call: 0 where the option is missing or refused. With "mask"
        // and then "read-modify-write" it is 2, as the last occurrence counts.
        int value;
        std::optional<std::string> refusal;
    } cases[] = {
        {{"--bit-write=auto"},                                  3, std::nullopt                                                       },
        {{"--bit-write=mask", "--bit-write=read-modify-write"}, 2, std::nullopt                                                       },
        {{},                                                    0, std::nullopt                                                       },
        {{"--bit-write=Auto"},                                  0, "--bit-write must be mask, read-modify-write or auto, not \"Auto\""},
        {{"--bit-write=mas"},                                   0, "--bit-write must be mask, read-modify-write or auto, not \"mas\"" },
        {{"--bit-write="},                                      0, "--bit-write must be mask, read-modify-write or auto, not \"\""    },
    };
    for (const auto &c : cases) {
        Arguments a;
        ASSERT_EQ(parse(c.args, a), std::nullopt);
        int value = 0;
        EXPECT_EQ(wordOption(a, "bit-write", three, value), c.refusal);
        EXPECT_EQ(value, c.value);
    }
    Arguments a;
    ASSERT_EQ(parse({"--publish-on", "often"}, a), std::nullopt);
    int value = 0;
    // Two words are joined by "or" alone, while the three above also need a comma: "mask,
    // read-modify-write or auto".
    EXPECT_EQ(wordOption(a, "publish-on", two, value), "--publish-on must be change or every, not \"often\"");
}

// An address is taken only in its plain form: another spelling of the same address would bind
// where the reader does not see it (0 and [::0] are every interface).
TEST(PlainAddresses, TakeOnlyThePlainFormOfAnAddress) {
    // "::" stands for the longest run of zero groups: 1:0:0:2:0:0:0:3 is plain as "1:0:0:2::3",
    // which shortens the three zeros and not the two. A single zero group is written out, as in
    // "2001:db8:0:1:1:1:1:1".
    for (const std::string_view plain : {"::1", "::", "fe80::1", "2001:db8::8:800:200c:417a", "1::", "1:2:3:4:5:6:7:8",
                                         "2001:db8:0:1:1:1:1:1", "1:0:0:2::3"}) {
        EXPECT_TRUE(isPlainIpv6(plain)) << plain;
    }
    // The first ones are valid addresses spelled otherwise: a zero left beside "::", leading
    // zeros, capitals, or a run not shortened. The later ones are mostly no address at all, such
    // as two "::", nine groups or a group of five digits.
    for (const std::string_view other :
         {"::0", "0::", "0:0:0:0:0:0:0:1", "::0001", "FE80::1", "fe80:0::1", "2001:db8::0:1", "1:0:0:2:0:0:0:3",
          "1::2::3", ":::", "1:2:3:4:5:6:7:8:9", "12345::", "::ffff:127.0.0.1", "", ":1", "1:"}) {
        EXPECT_FALSE(isPlainIpv6(other)) << other;
    }
    for (const std::string_view plain : {"127.0.0.1", "0.0.0.0", "192.168.1.10", "255.255.255.255"}) {
        EXPECT_TRUE(isPlainIpv4(plain)) << plain;
    }
    for (const std::string_view other : {"0", "0.0", "127.1", "00.0.0.0", "010.0.0.1", "0x7f.0.0.1", "256.0.0.1", ""}) {
        EXPECT_FALSE(isPlainIpv4(other)) << other;
    }
}

} // namespace
