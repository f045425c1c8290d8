// The address browser: the records that break a device's addresses into components, the length
// query, the field and combination lists, and the index of an address in both lists.
//
// The counts left by the length query are library-wide and persist from test to test in this
// process: every test that fills lists makes its own length query first.
#include "browser/addr_index.h"
#include "browser/addr_strings.h"
#include "browser/addr_table.h"

#include "common_form_paths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace rtuaddr {
namespace {

constexpr char sentinel = '\x5A';

// Host-style lists: count buffers of bufferSize bytes each, pre-filled with a sentinel, and the
// array of pointers to them that the host hands over.
struct HostLists {
    HostLists(std::size_t count, std::size_t bufferSize, const char *initialText = nullptr)
        : size(bufferSize), storage(count * bufferSize, sentinel), pointers(count) {
        for (std::size_t k = 0; k < count; ++k) {
            pointers[k] = storage.data() + k * size;
            if (initialText != nullptr) {
                std::memcpy(pointers[k], initialText, std::strlen(initialText) + 1);
            }
        }
    }
    [[nodiscard]] std::string text(std::size_t k) const {
        const char *begin = pointers[k];
        const void *nul = std::memchr(begin, '\0', size);
        return nul == nullptr ? std::string("<no NUL>") : std::string(begin, static_cast<const char *>(nul));
    }
    // True when the buffer holds its sentinel from byte `from` on.
    [[nodiscard]] bool untouchedFrom(std::size_t k, std::size_t from) const {
        for (std::size_t i = from; i < size; ++i) {
            if (pointers[k][i] != sentinel) {
                return false;
            }
        }
        return true;
    }
    std::size_t size;
    std::vector<char> storage;
    std::vector<char *> pointers;
};

struct Device {
    bool isWord;
    std::string_view name;
};

std::ostream &operator<<(std::ostream &os, const Device &d) {
    return os << (d.isWord ? "word " : "bit ") << '"' << d.name << '"';
}

constexpr std::array<Device, 3> devices{
    {{true, "W"}, {false, "B"}, {false, "W"}}
};

const AddrTable &record(const Device &device) {
    const AddrTable *table = findAddrTable(device.isWord, device.name);
    EXPECT_NE(table, nullptr) << device;
    return *table;
}

// An independent account of the texts the lists hold, formatted with printf.
std::string expectedFieldText(const Device &d, std::uint32_t k) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), d.isWord || d.name == "B" ? "%01u" : "%02u", k);
    return text.data();
}

std::string expectedComboText(const Device &d, std::uint32_t k) {
    std::array<char, 32> text{};
    if (d.isWord) {
        std::snprintf(text.data(), text.size(), "%04u0", 3000 + k);
    } else if (d.name == "B") {
        std::snprintf(text.data(), text.size(), "%04u0", k);
    } else {
        std::snprintf(text.data(), text.size(), "%05u.00", 30001 + k);
    }
    return text.data();
}

// ---------------------------------------------------------------------------------------------
// Records and length query

struct LengthCase {
    Device device;
    BrowserLengths lengths;
};

std::ostream &operator<<(std::ostream &os, const LengthCase &c) {
    return os << c.device;
}

class LengthQueryTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(LengthQueryTest, ReportsListSizesAndStoresTheCounts) {
    const auto &c = GetParam();
    const LengthQuery query = queryBrowserLengths(c.device.isWord, c.device.name);
    ASSERT_EQ(query.outcome, LengthOutcome::Found);
    EXPECT_EQ(query.lengths.fieldCount, c.lengths.fieldCount);
    EXPECT_EQ(query.lengths.comboCount, c.lengths.comboCount);
    EXPECT_EQ(query.lengths.firstFieldIndex, c.lengths.firstFieldIndex);
    EXPECT_EQ(query.lengths.lastFieldIndex, c.lengths.lastFieldIndex);
    EXPECT_EQ(lastBrowserCounts().fieldCount, c.lengths.fieldCount);
    EXPECT_EQ(lastBrowserCounts().comboCount, c.lengths.comboCount);
}

INSTANTIATE_TEST_SUITE_P(Tables, LengthQueryTest,
                         ::testing::Values(
                             LengthCase{
                                 {true, "W"},
                                 { 6, 3554,     1, 5}
},              // W30001..W65535
                             LengthCase{{false, "B"}, {10, 2001, 1, 0}},     // B00001..B20000
                             LengthCase{{false, "W"}, {16, 35535, 0, 15}})); // W30001.00..W65535.15

// The record's first and last address land at the reported positions of both lists.
TEST(LengthQuery, FirstAndLastAddressSitAtTheReportedPositions) {
    struct Ends {
        Device device;
        std::string_view first;
        std::string_view last;
    };
    for (const Ends &e : {
             Ends{{true, "W"},  "30001",    "65535"   },
             Ends{{false, "B"}, "00001",    "20000"   },
             Ends{{false, "W"}, "30001.00", "65535.15"}
    }) {
        SCOPED_TRACE(::testing::Message() << e.device);
        const BrowserLengths lengths = browserLengths(record(e.device));
        const RecordIndex first = recordIndex(record(e.device), e.first);
        const RecordIndex last = recordIndex(record(e.device), e.last);
        EXPECT_EQ(first.fieldIndex, lengths.firstFieldIndex);
        EXPECT_EQ(first.comboIndex, 0U);
        EXPECT_EQ(last.fieldIndex, lengths.lastFieldIndex);
        EXPECT_EQ(last.comboIndex, lengths.comboCount - 1);
    }
}

TEST(LengthQuery, NoRecordGivesZeroCountsAndKeepsTheLibraryCounts) {
    ASSERT_EQ(queryBrowserLengths(true, "W").outcome, LengthOutcome::Found);
    for (const Device &d : {
             Device{true,  "B" },
             Device{true,  "w" },
             Device{true,  "X" },
             Device{true,  ""  },
             Device{false, "W "},
             Device{false, "b" },
             Device{false, "WB"},
             Device{false, " W"}
    }) {
        SCOPED_TRACE(::testing::Message() << d);
        const LengthQuery query = queryBrowserLengths(d.isWord, d.name);
        EXPECT_EQ(query.outcome, LengthOutcome::NoRecord);
        EXPECT_EQ(query.lengths.fieldCount, 0U);
        EXPECT_EQ(query.lengths.comboCount, 0U);
        EXPECT_EQ(lastBrowserCounts().fieldCount, 6U);
        EXPECT_EQ(lastBrowserCounts().comboCount, 3554U);
    }
}

TEST(RecordSelection, MatchesWholeNameExactlyInTheKindsTable) {
    EXPECT_EQ(findAddrTable(true, "W"), &wordAddrTable[0]);
    EXPECT_EQ(findAddrTable(false, "B"), &bitAddrTable[0]);
    EXPECT_EQ(findAddrTable(false, "W"), &bitAddrTable[1]);
    EXPECT_EQ(findAddrTable(true, "B"), nullptr);
    EXPECT_EQ(findAddrTable(false, std::string_view("W\0", 2)), nullptr);
    EXPECT_EQ(findAddrTable(false, "w"), nullptr);
}

// Records built for the tests: several higher fields with carries, separators, a step other
// than 1, a single real field, and a device the browser does not support.
// clang-format off
constexpr AddrTableField endSlot{.format = "end", .first = 0, .last = 0, .step = 0, .rangeStart = 0, .rangeEnd = 0, .separator = 0};
constexpr AddrTableField noSupSlot{.format = "no-sup", .first = 0, .last = 0, .step = 0, .rangeStart = 0, .rangeEnd = 0, .separator = 0};
constexpr AddrTable clockRecord{.name = "T", .fields = {{
    {.format = "%01d", .first = 0, .last = 4,  .step = 1, .rangeStart = 0, .rangeEnd = 3,  .separator = '.'},
    {.format = "%02d", .first = 0, .last = 60, .step = 5, .rangeStart = 0,  .rangeEnd = 10, .separator = ':'},
    {.format = "%02d", .first = 0, .last = 24, .step = 1, .rangeStart = 22, .rangeEnd = 1,  .separator = '/'},
    {.format = "%01d", .first = 1, .last = 8,  .step = 1, .rangeStart = 2, .rangeEnd = 3,  .separator = '+'},
    endSlot,
}}};
constexpr AddrTable singleFieldRecord{.name = "S", .fields = {{
    {.format = "%03d", .first = 10, .last = 20, .step = 2, .rangeStart = 12, .rangeEnd = 18, .separator = ' '},
    endSlot,
}}};
constexpr AddrTable unsupportedRecord{.name = "N", .fields = {{
    noSupSlot,
    endSlot,
}}};
// clang-format on

static_assert(detail::recordWellFormed(clockRecord) && detail::recordWellFormed(singleFieldRecord));
static_assert(realFieldCount(clockRecord) == 4 && realFieldCount(singleFieldRecord) == 1);
// Weights: field 1 counts 1, field 2 the 12 values of field 1, field 3 12 * 24.
static_assert(comboWeight(clockRecord, 1) == 1 && comboWeight(clockRecord, 2) == 12 &&
              comboWeight(clockRecord, 3) == 288);

TEST(LengthQuery, UnsupportedDeviceGivesNoCountsAndKeepsTheLibraryCounts) {
    ASSERT_EQ(queryBrowserLengths(false, "B").outcome, LengthOutcome::Found);
    const LengthQuery query = recordLengthQuery(&unsupportedRecord);
    EXPECT_EQ(query.outcome, LengthOutcome::Unsupported);
    EXPECT_EQ(query.lengths.fieldCount, 0U);
    EXPECT_EQ(query.lengths.comboCount, 0U);
    EXPECT_EQ(lastBrowserCounts().fieldCount, 10U);
    EXPECT_EQ(lastBrowserCounts().comboCount, 2001U);
    EXPECT_EQ(recordLengthQuery(nullptr).outcome, LengthOutcome::NoRecord);
    EXPECT_EQ(lastBrowserCounts().comboCount, 2001U);
    // A record with a single real field is sized and its counts stored like any other.
    EXPECT_EQ(recordLengthQuery(&singleFieldRecord).outcome, LengthOutcome::Found);
    EXPECT_EQ(lastBrowserCounts().fieldCount, 5U);
    EXPECT_EQ(lastBrowserCounts().comboCount, 1U);
}

TEST(LengthQuery, SumsEveryHigherFieldByItsWeight) {
    // (10 - 0) / 5 + 12 * (1 - 22) + 288 * (3 - 2) + 1, the middle term wrapping modulo 2^32.
    const BrowserLengths lengths = browserLengths(clockRecord);
    EXPECT_EQ(lengths.fieldCount, 4U);
    EXPECT_EQ(lengths.comboCount, 39U);
    // A record with a single real field has one combination.
    EXPECT_EQ(browserLengths(singleFieldRecord).comboCount, 1U);
    EXPECT_EQ(browserLengths(singleFieldRecord).fieldCount, 5U);
    EXPECT_EQ(browserLengths(singleFieldRecord).firstFieldIndex, 1U);
    EXPECT_EQ(browserLengths(singleFieldRecord).lastFieldIndex, 4U);
}

// ---------------------------------------------------------------------------------------------
// Piece formatting

struct FormatCase {
    std::string_view format;
    std::uint32_t value;
    std::string_view text;
};

std::ostream &operator<<(std::ostream &os, const FormatCase &c) {
    return os << '"' << c.format << "\" of " << c.value;
}

class FormatFieldValueTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatFieldValueTest, WritesThePieceNulTerminated) {
    const auto &c = GetParam();
    FieldTextBuffer out{};
    out.fill(sentinel);
    const std::size_t length = formatFieldValue(c.format, c.value, out);
    EXPECT_EQ(std::string_view(out.data(), length), c.text);
    EXPECT_EQ(out[length], '\0');
    for (std::size_t i = length + 1; i < out.size(); ++i) {
        EXPECT_EQ(out[i], sentinel) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatFieldValueTest,
    ::testing::Values(FormatCase{"%04d", 42, "0042"}, FormatCase{"%05d", 65535, "65535"},
                      FormatCase{"%02d", 123, "123"}, // wider than the width
                      FormatCase{"%01d", 0, "0"}, FormatCase{"%d", 0, "0"}, FormatCase{"%3d", 7, "  7"},
                      FormatCase{"%03d", 0xFFFFFFFFU, "-01"}, // the value goes to printf as an int
                      FormatCase{"%5d", 0x80000000U, "-2147483648"}, FormatCase{"R%02d.", 3, "R03."},
                      FormatCase{"%031d", 5, "0000000000000000000000000000005"},
                      FormatCase{"%040d", 5, "0000000000000000000000000000000"}, // cut at 31 characters
                      FormatCase{"%x", 255, "ff"}, FormatCase{"%-4d|", 7, "7   |"}, FormatCase{"%%%d", 5, "%5"},
                      FormatCase{"%.3u", 9, "009"}, FormatCase{"abc", 9, "abc"}, FormatCase{"%s", 1, ""},
                      FormatCase{"%d%d", 1, ""}, FormatCase{"%ld", 1, ""}, FormatCase{"%*d", 1, ""},
                      FormatCase{"%", 1, ""}, FormatCase{"end", 1, "end"}));

// The digit writer agrees with printf for the conversions of the tables across their values.
TEST(FormatFieldValue, AgreesWithPrintfForTheTableConversions) {
    for (const char *format : {"%01d", "%02d", "%04d", "%05d", "%d", "%7d"}) {
        for (std::uint32_t value : {0U, 1U, 9U, 10U, 99U, 100U, 999U, 3000U, 6553U, 30001U, 65535U, 65536U, 2147483647U,
                                    2147483648U, 4294967295U}) {
            std::array<char, 32> expected{};
            std::snprintf(expected.data(), expected.size(), format, static_cast<int>(value));
            FieldTextBuffer out{};
            (void)formatFieldValue(format, value, out);
            EXPECT_STREQ(out.data(), expected.data()) << format << " of " << value;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Field and combination lists

// Both lists of every device hold the texts of the address range, first address to last.
TEST(FillBrowserLists, WritesEveryTextOfEveryDevice) {
    for (const Device &d : devices) {
        SCOPED_TRACE(::testing::Message() << d);
        const LengthQuery query = queryBrowserLengths(d.isWord, d.name);
        ASSERT_EQ(query.outcome, LengthOutcome::Found);
        HostLists fields(query.lengths.fieldCount, 8);
        HostLists combos(query.lengths.comboCount, 16, "");
        queryBrowserTexts(d.isWord, d.name, fields.pointers.data(), combos.pointers.data());
        for (std::uint32_t k = 0; k < query.lengths.fieldCount; ++k) {
            ASSERT_EQ(fields.text(k), expectedFieldText(d, k)) << "field text " << k;
        }
        for (std::uint32_t k = 0; k < query.lengths.comboCount; ++k) {
            ASSERT_EQ(combos.text(k), expectedComboText(d, k)) << "combination text " << k;
            ASSERT_TRUE(combos.untouchedFrom(k, combos.text(k).size() + 1)) << "combination text " << k;
        }
    }
}

struct TextAtCase {
    Device device;
    std::uint32_t k;
    std::string_view text;
};

std::ostream &operator<<(std::ostream &os, const TextAtCase &c) {
    return os << c.device << " text " << c.k;
}

class ComboTextTest : public ::testing::TestWithParam<TextAtCase> {};

TEST_P(ComboTextTest, GivesTheCombinationAtItsPosition) {
    const auto &c = GetParam();
    std::array<char, comboTextCapacity> out{};
    const std::size_t length = comboText(record(c.device), c.k, out);
    EXPECT_EQ(std::string_view(out.data(), length), c.text);
}

INSTANTIATE_TEST_SUITE_P(Positions, ComboTextTest,
                         ::testing::Values(
                             TextAtCase{
                                 {true, "W"},
                                 0, "30000"
}, // field 0 is written as 0, not the first address's 1
                             TextAtCase{{true, "W"}, 1000, "40000"}, TextAtCase{{true, "W"}, 3553, "65530"},
                             TextAtCase{{false, "W"}, 0, "30001.00"}, TextAtCase{{false, "W"}, 10000, "40001.00"},
                             TextAtCase{{false, "W"}, 35534, "65535.00"}, TextAtCase{{false, "B"}, 0, "00000"},
                             TextAtCase{{false, "B"}, 1, "00010"}, TextAtCase{{false, "B"}, 2000, "20000"}));

TEST(FillBrowserLists, FieldTextReplacesAndComboTextAppends) {
    ASSERT_EQ(queryBrowserLengths(false, "W").outcome, LengthOutcome::Found);
    HostLists fields(16, 8, "XYZXYZ");
    HostLists combos(35535, 24, "ab");
    queryBrowserTexts(false, "W", fields.pointers.data(), combos.pointers.data());
    EXPECT_EQ(fields.text(0), "00");
    EXPECT_EQ(fields.text(15), "15");
    EXPECT_EQ(std::string(fields.pointers[3], 7), std::string("03\0XYZ\0", 7)); // only text and NUL replaced
    EXPECT_EQ(combos.text(0), "ab30001.00");
    EXPECT_EQ(combos.text(35534), "ab65535.00");
    EXPECT_TRUE(combos.untouchedFrom(35534, 11));
}

TEST(FillBrowserLists, TwoCallsGiveTheSameTexts) {
    ASSERT_EQ(queryBrowserLengths(true, "W").outcome, LengthOutcome::Found);
    HostLists first(3554, 16, "");
    HostLists second(3554, 16, "");
    queryBrowserTexts(true, "W", nullptr, first.pointers.data());
    queryBrowserTexts(true, "W", nullptr, second.pointers.data());
    for (std::size_t k = 0; k < 3554; ++k) {
        ASSERT_EQ(first.text(k), second.text(k)) << k;
    }
    EXPECT_EQ(second.text(0), "30000");
}

// The counts of the latest successful length query are used, whatever came in between.
TEST(FillBrowserLists, FailedLengthQueryInBetweenKeepsThePreviousCounts) {
    ASSERT_EQ(queryBrowserLengths(false, "B").outcome, LengthOutcome::Found);
    ASSERT_EQ(queryBrowserLengths(true, "B").outcome, LengthOutcome::NoRecord);
    ASSERT_EQ(queryBrowserLengths(false, "w").outcome, LengthOutcome::NoRecord);
    HostLists fields(11, 8);
    HostLists combos(2002, 16, "");
    queryBrowserTexts(false, "B", fields.pointers.data(), combos.pointers.data());
    EXPECT_EQ(fields.text(9), "9");
    EXPECT_TRUE(fields.untouchedFrom(10, 0)); // exactly ten field texts
    EXPECT_EQ(combos.text(2000), "20000");
    EXPECT_EQ(combos.text(2001), ""); // exactly 2001 combination texts
    EXPECT_TRUE(combos.untouchedFrom(2001, 1));
}

// Counts left for another device: that many texts, stepped for the device asked for.
TEST(FillBrowserLists, CountsOfAnotherDeviceAreUsedAsTheyStand) {
    ASSERT_EQ(queryBrowserLengths(true, "W").outcome, LengthOutcome::Found); // 6 and 3554
    HostLists fields(7, 8);
    HostLists combos(3555, 16, "");
    queryBrowserTexts(false, "W", fields.pointers.data(), combos.pointers.data());
    EXPECT_EQ(fields.text(5), "05");
    EXPECT_TRUE(fields.untouchedFrom(6, 0));
    EXPECT_EQ(combos.text(3553), "33554.00");
    EXPECT_EQ(combos.text(3554), "");
}

TEST(FillBrowserLists, NoCountsOrNoRecordWriteNothing) {
    HostLists fields(4, 8);
    HostLists combos(4, 8);
    fillBrowserLists(bitAddrTable[1], {.fieldCount = 0, .comboCount = 0}, fields.pointers.data(),
                     combos.pointers.data());
    ASSERT_EQ(queryBrowserLengths(false, "W").outcome, LengthOutcome::Found);
    queryBrowserTexts(true, "B", fields.pointers.data(), combos.pointers.data());
    queryBrowserTexts(false, "W ", fields.pointers.data(), combos.pointers.data());
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(fields.untouchedFrom(k, 0)) << k;
        EXPECT_TRUE(combos.untouchedFrom(k, 0)) << k;
    }
}

TEST(FillBrowserLists, NullArrayLeavesOnlyThatListUnwritten) {
    ASSERT_EQ(queryBrowserLengths(false, "B").outcome, LengthOutcome::Found);
    HostLists fields(10, 8);
    HostLists combos(2001, 16, "");
    queryBrowserTexts(false, "B", fields.pointers.data(), nullptr);
    EXPECT_EQ(fields.text(9), "9");
    queryBrowserTexts(false, "B", nullptr, combos.pointers.data());
    EXPECT_EQ(combos.text(2000), "20000");
    queryBrowserTexts(false, "B", nullptr, nullptr);
}

TEST(FillBrowserLists, SingleRealFieldWritesOnlyTheFieldList) {
    HostLists fields(5, 8);
    HostLists combos(1, 8);
    fillBrowserLists(singleFieldRecord, {.fieldCount = 5, .comboCount = 1}, fields.pointers.data(),
                     combos.pointers.data());
    EXPECT_EQ(fields.text(0), "010");
    EXPECT_EQ(fields.text(4), "018");
    EXPECT_TRUE(combos.untouchedFrom(0, 0));
}

// Choice: a device marked "no-sup" has no counts of its own; its lists are left as they are.
TEST(FillBrowserLists, UnsupportedDeviceGetsNothingWritten) {
    HostLists fields(3, 8);
    HostLists combos(3, 8, "");
    fillBrowserLists(unsupportedRecord, {.fieldCount = 3, .comboCount = 3}, fields.pointers.data(),
                     combos.pointers.data());
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(fields.untouchedFrom(k, 0)) << k;
        EXPECT_TRUE(combos.untouchedFrom(k, 1)) << k;
    }
}

// Several higher fields: separators ("+" writes none), wrap from last to first and the carry
// into the next field in the same pass.
TEST(ComboCursor, StepsLikeAnOdometerWithCarries) {
    ComboCursor cursor = firstCombination(clockRecord);
    std::array<char, comboTextCapacity> out{};
    std::vector<std::string> texts;
    for (int k = 0; k < 25; ++k) {
        (void)writeCombination(clockRecord, cursor, out);
        texts.emplace_back(out.data());
        advanceCombination(clockRecord, cursor);
    }
    EXPECT_EQ(texts[0], "2/22:00.0");
    EXPECT_EQ(texts[1], "2/22:05.0");
    EXPECT_EQ(texts[11], "2/22:55.0");
    EXPECT_EQ(texts[12], "2/23:00.0"); // field 1 wraps to 0 and carries into field 2
    EXPECT_EQ(texts[23], "2/23:55.0");
    EXPECT_EQ(texts[24], "3/00:00.0"); // field 2 wraps from 23 to 0 and carries into field 3
}

// The highest field wraps without a carry: from 7 back to its first value 1.
TEST(ComboCursor, HighestFieldWrapsToItsFirstValue) {
    ComboCursor cursor = firstCombination(clockRecord);
    for (int k = 0; k < 24 + 5 * 288; ++k) {
        advanceCombination(clockRecord, cursor);
    }
    std::array<char, comboTextCapacity> out{};
    (void)writeCombination(clockRecord, cursor, out);
    EXPECT_STREQ(out.data(), "1/00:00.0");
}

TEST(ComboCursor, WriteCutsTheTextToTheCallersBuffer) {
    const ComboCursor cursor = firstCombination(bitAddrTable[1]);
    std::array<char, 6> small{};
    small.fill(sentinel);
    EXPECT_EQ(writeCombination(bitAddrTable[1], cursor, small), 5U);
    EXPECT_STREQ(small.data(), "30001");
    EXPECT_EQ(writeCombination(bitAddrTable[1], cursor, std::span<char>{}), 0U);
}

// The plain account of a combination list: an odometer stepped as the list describes it, each
// piece formatted by printf with the value as an int, cut at 31 characters.
std::vector<std::string> plainComboTexts(const AddrTable &table, std::uint32_t count) {
    const std::size_t fields = realFieldCount(table);
    std::array<std::uint32_t, fieldSlotCount> values{};
    for (std::size_t f = 1; f < fields; ++f) {
        values[f] = table.fields[f].rangeStart;
    }
    std::vector<std::string> texts;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::string text;
        for (std::size_t f = fields; f-- > 0;) {
            const char separator = separatorChar(table.fields[f]);
            if (separator != ' ' && separator != '+') {
                text += separator;
            }
            const std::string format(table.fields[f].format);
            std::array<char, 32> piece{};
            std::snprintf(piece.data(), piece.size(), format.c_str(), static_cast<int>(values[f]));
            text += piece.data();
        }
        texts.push_back(text);
        values[1] += table.fields[1].step;
        for (std::size_t m = 1; m < fields; ++m) {
            if (values[m] >= table.fields[m].last) {
                values[m] = table.fields[m].first;
                if (m + 1 < fields) {
                    values[m + 1] += table.fields[m + 1].step;
                }
            }
        }
    }
    return texts;
}

struct OdometerCase {
    std::string_view what;
    AddrTable table;
    std::uint32_t count;
};

std::ostream &operator<<(std::ostream &os, const OdometerCase &c) {
    return os << c.what;
}

class FillAgreesWithPrintfTest : public ::testing::TestWithParam<OdometerCase> {};

// The fill copies a kept text and patches the last two digits of field 1 while it stays in one
// hundred; these records cross every edge of that shortcut.
TEST_P(FillAgreesWithPrintfTest, EveryTextMatchesThePlainOdometer) {
    const auto &c = GetParam();
    const std::vector<std::string> expected = plainComboTexts(c.table, c.count);
    HostLists combos(c.count + 1, 64, "");
    fillBrowserLists(c.table, {.fieldCount = 0, .comboCount = c.count}, nullptr, combos.pointers.data());
    for (std::uint32_t k = 0; k < c.count; ++k) {
        ASSERT_EQ(combos.text(k), expected[k]) << "combination text " << k;
        ASSERT_TRUE(combos.untouchedFrom(k, expected[k].size() + 1)) << "combination text " << k;
    }
    EXPECT_EQ(combos.text(c.count), "");
    for (const std::uint32_t k : {0U, c.count / 3, c.count - 1}) {
        std::array<char, comboTextCapacity> one{};
        (void)comboText(c.table, k, one);
        EXPECT_EQ(std::string(one.data()), expected[k]) << "comboText " << k;
    }
}

constexpr AddrTableField lowestDigit{
    .format = "%01d", .first = 0, .last = 10, .step = 1, .rangeStart = 0, .rangeEnd = 9, .separator = ' '};

constexpr AddrTable oneHigherField(AddrTableField field1, AddrTableField field0 = lowestDigit) {
    return {.name = "Q", .fields = {{field0, field1, endSlot}}};
}

// A lowest field whose piece in a combination text is 0 in format.
constexpr AddrTableField lowestIn(std::string_view format) {
    AddrTableField field = lowestDigit;
    field.format = format;
    return field;
}

constexpr AddrTableField higherField(std::string_view format, std::uint32_t first, std::uint32_t last,
                                     std::uint32_t step, std::uint32_t rangeStart, std::int32_t separator = ' ') {
    return {.format = format,
            .first = first,
            .last = last,
            .step = step,
            .rangeStart = rangeStart,
            .rangeEnd = rangeStart,
            .separator = separator};
}

INSTANTIATE_TEST_SUITE_P(
    Records, FillAgreesWithPrintfTest,
    ::testing::Values(
        OdometerCase{
            "unpadded, across 9/10 and 99/100 and the wrap", oneHigherField(higherField("%d", 0, 250, 1, 0)), 600
},
        OdometerCase{"blank-padded, step 7", oneHigherField(higherField("%3d", 3, 1000, 7, 3)), 400},
        OdometerCase{"zero-padded, step above a hundred", oneHigherField(higherField("%05d", 0, 99999, 150, 40)), 800},
        OdometerCase{"hexadecimal through snprintf", oneHigherField(higherField("%x", 0, 300, 1, 250)), 400},
        OdometerCase{"literal text around the digits", oneHigherField(higherField("R%02d.", 0, 500, 3, 95)), 400},
        OdometerCase{"past the largest int",
                     oneHigherField(higherField("%d", 0x7FFFFF00U, 0x80000080U, 1, 0x7FFFFFA0U)), 300},
        OdometerCase{"wrap back into the same hundred", oneHigherField(higherField("%02d", 0, 60, 5, 15)), 100},
        // A run's text is stored as two overlapping words with the two digits merged into one of
        // them: texts whose digits sit in the second word, straddle both, or outgrow two words.
        OdometerCase{"digits in the tail word of 4 bytes", oneHigherField(higherField("%05d", 0, 99999, 1, 1950)), 300},
        OdometerCase{"digits in the tail word of 8 bytes", oneHigherField(higherField("%010d", 0, 99999, 1, 1950)),
                     300},
        OdometerCase{"digits across both words",
                     oneHigherField(higherField("%09d", 0, 99999, 1, 1950), lowestIn("%06d")), 300},
        OdometerCase{"text longer than two words",
                     oneHigherField(higherField("%09d", 0, 99999, 3, 1950), lowestIn("%07d")), 300},
        OdometerCase{"several fields with carries",
                     {.name = "T",
                      .fields = {{lowestDigit, higherField("%02d", 0, 60, 5, 40, ':'),
                                  higherField("%2d", 0, 24, 1, 22, '/'), higherField("%d", 1, 8, 1, 6, '+'), endSlot}}},
                     1500}));

TEST(FillBrowserLists, EachComboTextFollowsWhatItsOwnBufferHolds) {
    ASSERT_EQ(queryBrowserLengths(false, "W").outcome, LengthOutcome::Found);
    const std::vector<std::string> plain = plainComboTexts(bitAddrTable[1], 35535);
    const std::array<const char *, 4> held{"", "a", "", "bcd"};
    HostLists combos(35535, 16);
    for (std::size_t k = 0; k < combos.pointers.size(); ++k) {
        std::strcpy(combos.pointers[k], held[k % held.size()]);
    }
    queryBrowserTexts(false, "W", nullptr, combos.pointers.data());
    for (std::size_t k = 0; k < combos.pointers.size(); ++k) {
        const std::string expected = held[k % held.size()] + plain[k];
        ASSERT_EQ(combos.text(k), expected) << "combination text " << k;
        ASSERT_TRUE(combos.untouchedFrom(k, expected.size() + 1)) << "combination text " << k;
    }
}

// ---------------------------------------------------------------------------------------------
// Index

struct IndexCase {
    std::string_view text;
    Device device;
    bool found;
    std::uint16_t station;
    std::uint32_t fieldIndex;
    std::uint32_t comboIndex;
};

std::ostream &operator<<(std::ostream &os, const IndexCase &c) {
    return os << '"' << c.text << "\" " << c.device;
}

class BrowserIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(BrowserIndexTest, FindsTheAddressInBothLists) {
    const auto &c = GetParam();
    const BrowserIndex index = browserIndex(c.text, c.device.isWord, c.device.name);
    EXPECT_EQ(index.stationNumber, c.station);
    ASSERT_EQ(index.found, c.found);
    if (c.found) {
        EXPECT_EQ(index.fieldIndex, c.fieldIndex);
        EXPECT_EQ(index.comboIndex, c.comboIndex);
    }
    // The export's one-pass reading of station@name digits, where it takes the text, agrees.
    if (const auto common = fastpath::commonIndex(c.text, c.device.isWord, c.device.name)) {
        EXPECT_TRUE(c.found);
        EXPECT_EQ(common->stationNumber, c.station);
        EXPECT_EQ(common->fieldIndex, c.fieldIndex);
        EXPECT_EQ(common->comboIndex, c.comboIndex);
    }
}

constexpr std::uint32_t below(std::uint32_t distance) {
    return 0U - distance;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, BrowserIndexTest,
    ::testing::Values(
        IndexCase{
            "1@W40001", {true, "W"},
             true, 1, 1, 1000
},
        IndexCase{"1@W30001", {true, "W"}, true, 1, 1, 0}, IndexCase{"1@W65535", {true, "W"}, true, 1, 5, 3553},
        IndexCase{"2@W40001.05", {false, "W"}, true, 2, 5, 10000},
        IndexCase{"1@W30001.00", {false, "W"}, true, 1, 0, 0},
        IndexCase{"1@W65535.15", {false, "W"}, true, 1, 15, 35534}, IndexCase{"1@B00001", {false, "B"}, true, 1, 1, 0},
        IndexCase{"1@B12345", {false, "B"}, true, 1, 5, 1234}, IndexCase{"1@B20000", {false, "B"}, true, 1, 0, 2000},
        IndexCase{"W40001", {true, "W"}, true, 0, 1, 1000},     // no "@": station part empty
        IndexCase{"1#2@W40001", {true, "W"}, true, 1, 1, 1000}, // decimal value of "1#2"
        IndexCase{" +7@W40001", {true, "W"}, true, 7, 1, 1000},
        IndexCase{"-1@W40001", {true, "W"}, true, 0xFFFF, 1, 1000},
        IndexCase{"65537@W40001", {true, "W"}, true, 1, 1, 1000}, // low 16 bits
        IndexCase{"1@W40007", {true, "W"}, true, 1, 7, 1000},     // beyond the six field texts
        IndexCase{"1@W20001", {true, "W"}, true, 1, 1, below(1000)},
        IndexCase{"1@W400012", {true, "W"}, true, 1, 2, 1000},   // field 1 full after 4000
        IndexCase{"1@W40001.05", {true, "W"}, true, 1, 5, 1000}, // word field 0 has no separator
        IndexCase{"1@W4000:1", {true, "W"}, true, 1, 1, 1000},
        IndexCase{"1@W40.01", {true, "W"}, true, 1, 1, below(2960)},    // "." ends field 1's component "40"
        IndexCase{"1@W40001.5.07", {false, "W"}, true, 1, 7, 10000},    // split at the last "."
        IndexCase{"1@W1@W40001", {true, "W"}, true, 1, 1, below(1996)}, // number "1@W40001": "1@W4" counts 1004
        IndexCase{"1@w40001", {true, "W"}, false, 1, 0, 0}, IndexCase{"1@ W40001", {true, "W"}, false, 1, 0, 0},
        IndexCase{"1@W40001.05", {false, "B"}, false, 1, 0, 0}, IndexCase{"1@B00001", {true, "B"}, false, 1, 0, 0},
        IndexCase{"1@W40001", {true, "w"}, false, 1, 0, 0}, IndexCase{"1@W40001", {true, ""}, false, 1, 0, 0},
        IndexCase{"", {true, "W"}, false, 0, 0, 0}, IndexCase{"1@", {true, "W"}, false, 1, 0, 0},
        // Choice: bit "W" without "." has an empty lowest part and the whole number as higher part.
        IndexCase{"1@W40001", {false, "W"}, true, 1, 0, 10000}, IndexCase{"1@W400015", {false, "W"}, true, 1, 0, 10000},
        // Choice: a number shorter than field 0's width is all lowest part.
        IndexCase{"1@B", {false, "B"}, true, 1, 0, 0}, IndexCase{"1@B7", {false, "B"}, true, 1, 7, 0},
        IndexCase{"1@W", {true, "W"}, true, 1, 0, below(3000)},
        IndexCase{"1@W.", {false, "W"}, true, 1, 0, below(30001)},
        // Choice: texts beyond the work areas are cut to their first characters.
        IndexCase{"12345678@W40001", {true, "W"}, true, 54919, 1, 1000},                   // station "1234567"
        IndexCase{"1@W4000999999999999999999999999993777", {true, "W"}, true, 1, 3, 1000}, // number cut at 31
        IndexCase{"1@W40001.0000000000000000012", {false, "W"}, true, 1, 0, 10000},        // lowest part cut at 15
        IndexCase{"1@W40.00000000000000000000001.02", {false, "W"}, true, 1, 2, below(29961)}));

// Every text of both lists leads back to its own positions, for every device.
TEST(BrowserIndex, EveryListTextLeadsBackToItsPositions) {
    for (const Device &d : devices) {
        SCOPED_TRACE(::testing::Message() << d);
        const AddrTable &table = record(d);
        const BrowserLengths lengths = browserLengths(table);
        // The combination text without field 0's piece and separator is the higher part.
        FieldTextBuffer zero{};
        const std::size_t lowestLength =
            formatFieldValue(table.fields[0].format, 0, zero) + (writesSeparator(table.fields[0]) ? 1 : 0);
        std::vector<std::string> fieldTexts;
        for (std::uint32_t j = 0; j < lengths.fieldCount; ++j) {
            FieldTextBuffer piece{};
            (void)fieldText(table, j, piece);
            fieldTexts.emplace_back(piece.data());
        }
        ComboCursor cursor = firstCombination(table);
        std::array<char, comboTextCapacity> combo{};
        for (std::uint32_t k = 0; k < lengths.comboCount; ++k, advanceCombination(table, cursor)) {
            const std::size_t length = writeCombination(table, cursor, combo);
            const std::string address = "3@" + std::string(d.name) + std::string(combo.data(), length);
            const BrowserIndex index = browserIndex(address, d.isWord, d.name);
            ASSERT_TRUE(index.found) << address;
            ASSERT_EQ(index.comboIndex, k) << address;
            ASSERT_EQ(index.fieldIndex, 0U) << address;
            const std::string higher =
                address.substr(0, address.size() - lowestLength) + (writesSeparator(table.fields[0]) ? "." : "");
            for (std::uint32_t j = 0; j < lengths.fieldCount; ++j) {
                const BrowserIndex withField = browserIndex(higher + fieldTexts[j], d.isWord, d.name);
                ASSERT_EQ(withField.fieldIndex, j) << higher + fieldTexts[j];
                ASSERT_EQ(withField.comboIndex, k) << higher + fieldTexts[j];
                ASSERT_EQ(withField.stationNumber, 3U);
            }
        }
    }
}

// The same round trip over a record with several higher fields, separators and a step of 5.
TEST(RecordIndex, EveryCombinationOfSeveralFieldsLeadsBack) {
    const BrowserLengths lengths = browserLengths(clockRecord);
    ComboCursor cursor = firstCombination(clockRecord);
    std::array<char, comboTextCapacity> combo{};
    // Field 3 stays within its cycle for the first 24 + 5 * 288 combinations.
    for (std::uint32_t k = 0; k < 24 + 5 * 288; ++k, advanceCombination(clockRecord, cursor)) {
        (void)writeCombination(clockRecord, cursor, combo);
        const RecordIndex index = recordIndex(clockRecord, combo.data());
        ASSERT_EQ(index.comboIndex, k) << combo.data();
        ASSERT_EQ(index.fieldIndex, 0U) << combo.data();
    }
    // The last address of the record: field 3 at 3, field 2 at 1, field 1 at 10.
    EXPECT_EQ(recordIndex(clockRecord, "3/01:10.3").comboIndex, lengths.comboCount - 1);
    EXPECT_EQ(recordIndex(clockRecord, "3/01:10.3").fieldIndex, lengths.lastFieldIndex);
}

} // namespace
} // namespace rtuaddr
