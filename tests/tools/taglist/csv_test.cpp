// A CSV record split into fields, and a list's columns found by its first line.
#include "taglist/columns.h"
#include "taglist/record_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace rtuaddr;
using namespace rtuaddr::taglist;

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
    std::vector<FieldSpan> spans;
    splitFields(c.record, ',', spans);
    ASSERT_EQ(spans.size(), c.fields.size());
    EXPECT_EQ(!spans.back().closed, c.openQuote);
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
        EXPECT_EQ(fieldValue(c.record, spans[i]), c.fields[i]) << "field " << i;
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

} // namespace
