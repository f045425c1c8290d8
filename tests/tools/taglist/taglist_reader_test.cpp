// Reading tag lists: the encodings a file may be in, the refusal of a file that is no text, and
// records that span lines, blocks and the record limit.
#include "taglist/record_reader.h"
#include "taglist/text_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace rtuaddr::taglist;

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

FilePtr fileOf(const std::string &bytes) {
    FilePtr file(std::tmpfile(), std::fclose);
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    std::rewind(file.get());
    return file;
}

std::string decodedText(TextInput &input) {
    std::string text;
    for (std::string_view piece = input.next(); !piece.empty(); piece = input.next()) {
        text += piece;
    }
    return text;
}

struct EncodingCase {
    std::string what;
    std::string bytes;
    InputVerdict verdict;
    std::string text; // as UTF-8, when the verdict is Text
};

std::ostream &operator<<(std::ostream &os, const EncodingCase &c) {
    return os << c.what;
}

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, DecodesToUtf8OrRefusesTheFile) {
    const EncodingCase &c = GetParam();
    const FilePtr file = fileOf(c.bytes);
    TextInput input(file.get());
    EXPECT_EQ(input.open(), c.verdict);
    if (c.verdict == InputVerdict::Text) {
        EXPECT_EQ(decodedText(input), c.text);
    }
}

const std::string smile = "\xF0\x9F\x98\x80"; // U+1F600, a surrogate pair in UTF-16
const std::string replacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Files, EncodingTest,
    ::testing::Values(EncodingCase{"UTF-8", "a;b\nW1\n", InputVerdict::Text, "a;b\nW1\n"},
                      EncodingCase{"UTF-8 with a BOM", "\xEF\xBB\xBFW1\n", InputVerdict::Text, "W1\n"},
                      EncodingCase{"UTF-16 LE",
                                   std::string("\xFF\xFEW\0"
                                               "1\0\xE9\0=\xD8\0\xDE\n\0",
                                               14),
                                   InputVerdict::Text, "W1\xC3\xA9" + smile + "\n"},
                      EncodingCase{"UTF-16 BE",
                                   std::string("\xFE\xFF\0W\0"
                                               "1\0\n",
                                               8),
                                   InputVerdict::Text, "W1\n"},
                      EncodingCase{"UTF-16 LE, a high surrogate without its pair", std::string("\xFF\xFE=\xD8W\0", 6),
                                   InputVerdict::Text, replacement + "W"},
                      EncodingCase{"UTF-16 LE, an odd last byte", std::string("\xFF\xFEW\0X", 5), InputVerdict::Text,
                                   "W" + replacement},
                      EncodingCase{"binary",
                                   std::string("\x7F"
                                               "ELF\x02\x01\x01\0\0\0\0\0\x03\0",
                                               14),
                                   InputVerdict::Binary, ""},
                      EncodingCase{"UTF-16 LE without a BOM",
                                   std::string("W\0"
                                               "4\0"
                                               "0\0\n\0",
                                               8),
                                   InputVerdict::Utf16WithoutBom, ""}));

TEST(TextInput, KeepsASurrogatePairThatStraddlesTwoBlocks) {
    // The BOM and 32766 units fill the first 65534 bytes; the pair takes bytes 65534 to 65537.
    std::string bytes = "\xFF\xFE";
    for (int i = 0; i < 32766; ++i) {
        bytes += std::string("A\0", 2);
    }
    bytes += std::string("=\xD8\0\xDE", 4);
    const FilePtr file = fileOf(bytes);
    TextInput input(file.get());
    ASSERT_EQ(input.open(), InputVerdict::Text);
    EXPECT_EQ(decodedText(input), std::string(32766, 'A') + smile);
}

TEST(TextInput, WritesUtf8BackAsUtf16EitherWay) {
    // translate writes a UTF-16 list back as it came: each code point one unit or a surrogate
    // pair, and a byte that starts no valid sequence as U+FFFD.
    struct Case {
        std::string utf8;
        std::u16string units;
    };
    const std::vector<Case> cases{
        {"W1",                   u"W1"                            },
        {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"                  }, // two and three bytes
        {"\xF0\x9F\x98\x80",     u"\U0001F600"                    }, // four bytes: a surrogate pair
        {"a\xFF"
         "b",           u"a\uFFFDb"                      }, // no lead byte
        {"\xE2\x82",             u"\uFFFD\uFFFD"                  }, // cut short at the end
        {"\xC0\x80\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"}, // overlong, surrogate
    };
    for (const Case &c : cases) {
        for (const bool bigEndian : {false, true}) {
            std::string expected;
            for (const char16_t unit : c.units) {
                const auto high = static_cast<char>(unit >> 8);
                const auto low = static_cast<char>(unit & 0xFF);
                expected += bigEndian ? std::string{high, low} : std::string{low, high};
            }
            std::string out;
            appendUtf16(out, c.utf8, bigEndian);
            EXPECT_EQ(out, expected) << c.utf8.size() << " bytes, big-endian " << bigEndian;
        }
    }
}

struct ExpectedRecord {
    RecordKind kind;
    std::size_t line;
    std::string raw;
    std::string lineEnd;
    bool tooLong = false;
    bool openQuote = false;
};

// Every record of bytes: the first data record as a header line, the rest as a CSV of commas.
std::vector<Record> recordsOf(const std::string &bytes) {
    const FilePtr file = fileOf(bytes);
    TextInput input(file.get());
    EXPECT_EQ(input.open(), InputVerdict::Text);
    RecordReader reader(input);
    std::vector<Record> records;
    Record record;
    while (reader.next(record)) {
        if (record.kind == RecordKind::Data) {
            reader.setQuoting(Quoting::Csv, ',');
        }
        records.push_back(record);
    }
    return records;
}

void expectRecords(const std::string &bytes, const std::vector<ExpectedRecord> &expected) {
    const std::vector<Record> records = recordsOf(bytes);
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(records[i].kind, expected[i].kind);
        EXPECT_EQ(records[i].line, expected[i].line);
        EXPECT_EQ(records[i].raw, expected[i].raw);
        EXPECT_EQ(std::string(records[i].lineEnd), expected[i].lineEnd);
        EXPECT_EQ(records[i].tooLong, expected[i].tooLong);
        EXPECT_EQ(records[i].openQuote, expected[i].openQuote);
    }
}

TEST(RecordReader, CarriesAQuotedFieldAcrossLinesAndKeepsTheLineEnds) {
    expectRecords("h\r\na,\"x\r\ny\",b\r\n# say \"hi\n\n  \nc",
                  {
                      {RecordKind::Data,    1, "h",              "\r\n"},
                      {RecordKind::Data,    2, "a,\"x\r\ny\",b", "\r\n"},
                      {RecordKind::Comment, 4, "# say \"hi",     "\n"  }, // a quote in a comment opens nothing
                      {RecordKind::Blank,   5, "",               "\n"  },
                      {RecordKind::Blank,   6, "  ",             "\n"  },
                      {RecordKind::Data,    7, "c",              ""    },
    });
}

TEST(RecordReader, ReadsAnEscapedQuoteAndACrLfThatStraddleTwoBlocks) {
    // The header and 32766 two-byte lines fill bytes 0 to 65533, so the last record begins at
    // 65534 and byte 65536 is the first of the second block: the record """x" puts its "" at
    // 65535 and 65536, the record q<CR><LF> its CR and LF there.
    std::string lines = "h\n";
    std::vector<ExpectedRecord> expected{
        {RecordKind::Data, 1, "h", "\n"}
    };
    for (std::size_t line = 2; line <= 32767; ++line) {
        lines += "a\n";
        expected.push_back({RecordKind::Data, line, "a", "\n"});
    }
    ASSERT_EQ(lines.size(), 65534U);
    std::vector<ExpectedRecord> quoted = expected;
    quoted.push_back({RecordKind::Data, 32768, "\"\"\"x\"", "\n"});
    expectRecords(lines + "\"\"\"x\"\n", quoted);
    std::vector<FieldSpan> spans;
    const std::string raw = "\"\"\"x\"";
    splitFields(raw, ',', spans);
    ASSERT_EQ(spans.size(), 1U);
    EXPECT_EQ(fieldValue(raw, spans[0]), "\"x");

    expected.push_back({RecordKind::Data, 32768, "q", "\r\n"});
    expected.push_back({RecordKind::Data, 32769, "r", ""});
    expectRecords(lines + "q\r\nr", expected);
}

TEST(RecordReader, CutsARecordAtTheLimitAndGoesOnWithTheNextLine) {
    // A line too long, then an open quote that carries 70000 line breaks: each is one record,
    // cut at the limit, and the lines after it are read again.
    std::string bytes = "h\n";
    bytes.append(70000, 'x');
    bytes += "\nW1\n\"";
    bytes.append(70000, '\n');
    bytes += "W2\n";
    std::string openRecord(1, '"');
    openRecord.append(maxRecordBytes - 1, '\n');
    std::vector<ExpectedRecord> expected{
        {RecordKind::Data, 1,                          "h",  "\n"},
        {     RecordKind::Data,               2, std::string(maxRecordBytes, 'x'), "\n", true},
        { RecordKind::Data, 3,                          "W1", "\n"},
        {    RecordKind::Data,               4,                 openRecord, "\n", true},
    };
    // The quote's record takes lines 4 to 4 + 65536; the rest of the breaks are blank lines.
    for (std::size_t line = 4 + maxRecordBytes; line < 4 + 70000; ++line) {
        expected.push_back({RecordKind::Blank, line, "", "\n"});
    }
    expected.push_back({RecordKind::Data, 4 + 70000, "W2", "\n"});
    expectRecords(bytes, expected);
}

TEST(RecordReader, MarksAQuoteLeftOpenAtTheEnd) {
    // The line break the open quote took is the record's line end: no byte of the input is lost.
    expectRecords("h\nW1,\"abc\n", {
                                       {RecordKind::Data, 1, "h",   "\n"},
                                       { RecordKind::Data, 2,   "W1,\"abc", "\n", false, true},
    });
    expectRecords("h\r\nW1,\"abc\r\n", {
                                           {RecordKind::Data, 1, "h",   "\r\n"},
                                           { RecordKind::Data, 2, "W1,\"abc", "\r\n",   false, true},
    });
    expectRecords("h\nW1,\"abc", {
                                     {RecordKind::Data, 1, "h",   "\n"},
                                     { RecordKind::Data, 2,     "W1,\"abc", "", false, true},
    });
}

TEST(RecordReader, FindsTheDelimiterOfAHeader) {
    EXPECT_EQ(detectDelimiter("Name;Address;Data Type"), ';');
    EXPECT_EQ(detectDelimiter("Name\tAddress\tType"), '\t');
    EXPECT_EQ(detectDelimiter("Name,Address,Type"), ',');
    EXPECT_EQ(detectDelimiter("\"a;b;c\",Address"), ','); // inside quotes a delimiter is text
    EXPECT_EQ(detectDelimiter("Name;Address,Type"), ','); // a tie goes to the comma
    EXPECT_EQ(detectDelimiter("Address"), '\0');
}

} // namespace
