// Other tools' notations translated into the driver's, one row per form: what each notation
// reads a text as, the texts that read two ways unless the notation is named, and the texts that
// name no address of the driver.
#include "notation/notation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace rtuaddr::notation {
namespace {

struct NotationCase {
    std::string_view from; // a --from value
    std::string_view text;
    TranslationStatus status;
    std::string_view result;  // the driver's address, for Translated and Native
    std::string_view message; // words the message holds, for the other outcomes
};

std::ostream &operator<<(std::ostream &out, const NotationCase &c) {
    return out << "--from " << c.from << " " << c.text;
}

class NotationTable : public ::testing::TestWithParam<NotationCase> {};

TEST_P(NotationTable, TranslatesAsTheNotationReadsTheText) {
    const NotationCase &c = GetParam();
    const auto from = parseNotationName(c.from);
    ASSERT_TRUE(from.has_value());
    const Translation t = translateAddress(c.text, *from);
    EXPECT_EQ(t.status, c.status) << t.message;
    if (c.status == TranslationStatus::Translated || c.status == TranslationStatus::Native) {
        EXPECT_EQ(t.result, c.result);
    } else {
        EXPECT_NE(t.message.find(c.message), std::string::npos) << t.message;
    }
}

using enum TranslationStatus;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Forms, NotationTable, ::testing::Values(
    // Modicon references: the area digit, then the 1-based number.
    NotationCase{"ref5",       "40001",      Translated,   "W40001",   ""},
    NotationCase{"ref5",       "49999",      Translated,   "W49999",   ""},
    NotationCase{"ref5",       "30001.5",    Translated,   "W30001.5", ""},
    NotationCase{"ref5",       "10001",      Translated,   "B10001",   ""},
    NotationCase{"ref5",       "00001",      Translated,   "B1",       ""},
    NotationCase{"ref5",       "400001",     NoEquivalent, "",         "has 6 digits"},
    NotationCase{"ref6",       "400001",     Translated,   "W40001",   ""},
    NotationCase{"ref6",       "465536",     NoEquivalent, "",         "beyond W65535"},
    NotationCase{"ref",        "400001",     Translated,   "W40001",   ""},
    NotationCase{"ref",        "40001",      Translated,   "W40001",   ""},
    NotationCase{"prefixed",   "4x00001",    Translated,   "W40001",   ""},
    NotationCase{"prefixed",   "4:00001",    Translated,   "W40001",   ""},
    NotationCase{"prefixed",   "3x0001.16",  NoEquivalent, "",         "0 to 15"},
    // 0-based designators and function codes: the protocol address, item 0 first.
    NotationCase{"zero-based", "HR0",        Translated,   "W40001",   ""},
    NotationCase{"zero-based", "IR5",        Translated,   "W30006",   ""},
    NotationCase{"zero-based", "C0",         Translated,   "B1",       ""},
    NotationCase{"zero-based", "DI0",        Translated,   "B10001",   ""},
    NotationCase{"zero-based", "HR5.3",      Translated,   "W40006.3", ""},
    NotationCase{"fc4",        "7",          Translated,   "W30008",   ""},
    NotationCase{"fc16",       "0x10",       Translated,   "W40017",   ""},
    NotationCase{"fc5",        "0",          Translated,   "B1",       ""},
    NotationCase{"auto",       "FC3:256",    Translated,   "W40257",   ""},
    NotationCase{"auto",       "fc1:0",      Translated,   "B1",       ""},
    // Schneider's located variables, 0-based.
    NotationCase{"schneider",  "%MW100",     Translated,   "W40101",   ""},
    NotationCase{"auto",       "%MW110.3",   Translated,   "W40111.3", ""},
    NotationCase{"auto",       "%MW110:X3",  Translated,   "W40111.3", ""},
    NotationCase{"auto",       "%M10",       Translated,   "B11",      ""},
    // auto: what reads one way only; the link and station parts stay.
    NotationCase{"auto",       "400001",     Translated,   "W40001",   ""},
    NotationCase{"auto",       "3@4x00010",  Translated,   "3@W40010", ""},
    NotationCase{"auto",       "1#2@HR0",    Translated,   "1#2@W40001", ""},
    NotationCase{"auto",       "W40001",     Native,       "W40001",   ""},
    NotationCase{"auto",       "40001",      Ambiguous,    "",         "--from ref5"},
    NotationCase{"auto",       "40001:5",    Ambiguous,    "",         "W40001.5"},
    NotationCase{"auto",       "2#40001",    Ambiguous,    "",         "2#W40001"},
    NotationCase{"auto",       "465537",     NoEquivalent, "",         "beyond W65535"},
    NotationCase{"auto",       "banana",     Unknown,      "",         "no address notation"}));
// clang-format on

TEST(NotationNames, TakeEveryNotationAndOnlyTheFunctionCodesOfAnArea) {
    for (const std::string_view name : {"auto", "ref5", "ref6", "ref", "prefixed", "zero-based", "schneider", "fc1",
                                        "fc2", "fc3", "fc4", "fc5", "fc6", "fc15", "fc16"}) {
        EXPECT_TRUE(parseNotationName(name).has_value()) << name;
    }
    // 0x16 writes bits of a register through a mask: no tag list numbers an address by it.
    for (const std::string_view name : {"fc0", "fc7", "fc22", "fc", "ref4"}) {
        EXPECT_FALSE(parseNotationName(name).has_value()) << name;
    }
}

} // namespace
} // namespace rtuaddr::notation
