// Reading a whole tag list: plain lists, CSV columns by name (station, link, function code and
// the others beside the address), Excel's habits, quoted fields across lines, comments, and the
// lists that cannot be read.
#include "taglist/name_table.h"
#include "taglist/tag_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace rtuaddr::taglist {

using namespace rtuaddr::notation;

namespace {

class TagListTest : public ::testing::Test {
protected:
    std::string write(const std::string &name, const std::string &text) {
        // A random part keeps the files of test runs in other build trees apart.
        const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                           ("rtuaddr_tag_list_" + std::to_string(std::random_device{}()) + "_" + name);
        std::ofstream(path, std::ios::binary) << text;
        paths_.push_back(path);
        return path.string();
    }
    void TearDown() override {
        for (const auto &path : paths_) {
            std::filesystem::remove(path);
        }
    }

private:
    std::vector<std::filesystem::path> paths_;
};

// A row as "line: cell|cell|...", one cell per role in the order of ColumnRole up to Value, "-"
// for none; with typeCells the Length, Count, Byte Order and Word Order cells follow.
std::vector<std::string> rowsOf(const TagList &list, bool typeCells = false) {
    std::vector<std::string> rows;
    const std::size_t roles = typeCells ? roleIndex(ColumnRole::ByteOrder) + 1 : roleIndex(ColumnRole::Value) + 1;
    for (const TagListEntry &entry : list.tags) {
        std::string row = std::to_string(entry.line) + ":";
        for (std::size_t role = 0; role < roles; ++role) {
            const auto &cell = entry.cells[role];
            row += ' ';
            row += cell ? *cell : std::string("-");
        }
        if (typeCells) {
            // appended apart: GCC 12 misjudges " " + value_or here (-Wrestrict)
            row += ' ';
            row += entry.cell(ColumnRole::WordOrder).value_or("-");
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(TagListTest, ReadsTheNamedColumnsOfACsvWhateverTheirOrder) {
    const std::string path = write("columns.csv", "\xEF\xBB\xBF# pump station\r\n"
                                                  "Type , NAME,Address,Unit ID,FC,Access\r\n"
                                                  "\r\n"
                                                  "float,Flow,W30001,2,,R\r\n"
                                                  ",\"Run, pump 1\",B1, , ,\r\n"
                                                  "int16,\"two\n"
                                                  "lines\",0x0010,3,FC3,RW\r\n");
    const TagList list = readTagList(path, {});
    EXPECT_EQ(list.error, "");
    // Address, Station, Link, Type, Name, Function code, Access, Value.
    EXPECT_EQ(rowsOf(list), (std::vector<std::string>{
                                "4: W30001 2 - float Flow - R -",
                                "5: B1 - - - Run, pump 1 - - -",
                                "6: 0x0010 3 - int16 two\nlines FC3 RW -",
                            }));
}

TEST_F(TagListTest, ReadsTheLengthCountAndByteOrderOfATagsType) {
    const std::string path = write("types.csv", "Tag Name,Address,Data Type,String Length,Array Size,Word Order\n"
                                                "Label,W40001,String,20,,\n"
                                                "Trend,W40011,REAL,,10,CDAB\n"
                                                "Speed,W40031,DINT,,,low-first\n");
    const TagList list = readTagList(path, {});
    EXPECT_EQ(list.error, "");
    EXPECT_EQ(rowsOf(list, true), (std::vector<std::string>{
                                      "2: W40001 - - String Label - - - 20 - - -",
                                      "3: W40011 - - REAL Trend - - - - 10 - CDAB",
                                      "4: W40031 - - DINT Speed - - - - - - low-first",
                                  }));
    // "Length", "Count" and "Byte Order" are the first names of the roles; a Word Order column is
    // a role of its own, as exports carry both.
    const TagList other =
        readTagList(write("other.csv", "Address,Type,Length,Count,Byte Order\nW1,string,8,2,BADC\n"), {});
    EXPECT_EQ(rowsOf(other, true), (std::vector<std::string>{"2: W1 - - string - - - - 8 2 BADC -"}));
}

TEST_F(TagListTest, ReadsAPlainListOneAddressALineAsWritten) {
    const std::string path = write("plain.txt", "W40001\n  # a comment\n\n 2@B10001 \nW30001.3\n");
    EXPECT_EQ(rowsOf(readTagList(path, {})), (std::vector<std::string>{
                                                 "1: W40001 - - - - - - -",
                                                 "4:  2@B10001  - - - - - - -",
                                                 "5: W30001.3 - - - - - - -",
                                             }));
}

TEST_F(TagListTest, TakesExcelsHabits) {
    // A sep= first line, empty rows of delimiters, and a "Device Address" that is the station
    // beside a register column.
    const std::string path = write("excel.csv", "sep=;\r\n"
                                                ";;;\r\n"
                                                "Name;Register;Device Address;Format\r\n"
                                                ";;;\r\n"
                                                "Level;W40001;2;Float\r\n"
                                                "\"\";\"\";;\r\n");
    const TagList list = readTagList(path, {});
    EXPECT_EQ(list.error, "");
    EXPECT_EQ(rowsOf(list), (std::vector<std::string>{"5: W40001 2 - Float Level - - -"}));
}

TEST_F(TagListTest, ReadsListsAsLintDoes) {
    // A semicolon export in UTF-16 with other tools' column names.
    const std::string utf8 = "Tag Name;Modbus Address;Data Type\r\nFlow;W30001;REAL\r\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : utf8) {
        utf16 += c;
        utf16 += '\0';
    }
    EXPECT_EQ(rowsOf(readTagList(write("export.csv", utf16), {})),
              (std::vector<std::string>{"2: W30001 - - REAL Flow - - -"}));
    EXPECT_TRUE(readTagList(write("binary.csv", std::string("\x7F"
                                                            "ELF\0\0\0",
                                                            7)),
                            {})
                    .error.ends_with(": not a text file (it holds NUL bytes): a tag list is text, one address a "
                                     "line or a CSV with a header"));
}

TEST_F(TagListTest, TakesTheColumnsGivenAndSaysWhenOneIsMissing) {
    const std::string path = write("tags.csv", "tag,where,unit\nFlow,W30001,4\n");
    ListOptions options;
    options.columns[roleIndex(ColumnRole::Address)] = "where";
    options.columns[roleIndex(ColumnRole::Station)] = "unit";
    // "tag" is one of the names of the name column.
    EXPECT_EQ(rowsOf(readTagList(path, options)), (std::vector<std::string>{"2: W30001 4 - - Flow - - -"}));
    options.columns[roleIndex(ColumnRole::Address)] = "register";
    EXPECT_EQ(readTagList(path, options).error,
              path + ": no column named \"register\" (columns: \"tag\", \"where\", \"unit\")");
    EXPECT_EQ(readTagList(path, {}).error,
              path + ": no address column (columns: \"tag\", \"where\", \"unit\"); name it with --column NAME, or "
                     "head it Address, Modbus Address, Addr, Register, Register Address, Tag Address, PLC Address, "
                     "IO Address, Device Address");
    const TagList missing = readTagList(path + ".missing", {});
    EXPECT_EQ(missing.error, path + ".missing: cannot open: No such file or directory");
    EXPECT_TRUE(missing.fileError);
    const std::string open = write("open.csv", "Address\n\"W40001\n");
    EXPECT_EQ(readTagList(open, {}).error, open + ":2: a quoted field is not closed by the end of the input");
}

// One judgement of an address text for every command: the function-code column, then --from.
TEST(RowAddress, ReadsTheTextInTheNotationOfItsRow) {
    const NotationChoice ref{.notation = Notation::Ref, .functionCode = 0};
    struct Case {
        std::string cell;
        std::optional<std::string_view> fc;
        std::optional<NotationChoice> from;
        std::string text;
        std::string_view reason;
    };
    const std::vector<Case> cases{
        {"40100 ",  std::nullopt, ref,              "W40100",  ""                     }, // blanks around a translated text go
        {"\t40100", std::nullopt, ref,              "W40100",  ""                     },
        {"W40100 ", std::nullopt, ref,              "W40100 ", ""                     }, // the driver's notation is judged as written
        {"40100 ",  std::nullopt, std::nullopt,     "40100 ",  ""                     }, // no notation: as written
        {"0x0100",  "FC3",        std::nullopt,     "W40257",  ""                     }, // the function-code column wins
        {"256",     " 04 ",       ref,              "W30257",  ""                     },
        {"2@0x10",  "0x01",       std::nullopt,     "2@B17",   ""                     },
        {"256",     "FC7",        ref,              "256",     "invalid-function-code"},
        {"HR1",     std::nullopt, NotationChoice{}, "HR1",     "ambiguous-notation"   },
        {"465536",  std::nullopt, ref,              "465536",  "no-equivalent"        },
    };
    for (const Case &c : cases) {
        const RowAddress address = rowAddress(c.cell, c.fc, c.from);
        EXPECT_EQ(address.text(), c.text) << c.cell;
        EXPECT_EQ(address.reason, c.reason) << c.cell;
        EXPECT_EQ(address.problem.empty(), c.reason.empty()) << c.cell;
    }
    EXPECT_EQ(addressStation("1#2@W40001"), 2U);
    EXPECT_EQ(addressLink("1#2@W40001"), 1U);
    EXPECT_EQ(addressStation("W40001"), std::nullopt);
}

} // namespace
} // namespace rtuaddr::taglist

namespace rtuaddr::taglist {
namespace {

// The tag names of lint: the same name is found on its first line, a name in another case is
// told apart from it, and both hold after the table has grown many times.
TEST(NameTable, FindsTheSameNameAndOneThatDiffersOnlyInCase) {
    NameTable names;
    struct Step {
        std::string_view name;
        std::optional<std::uint32_t> same;        // the line of the same name
        std::optional<std::uint32_t> sameButCase; // the line of a name in another case
    };
    const std::vector<Step> steps{
        {"Level",  std::nullopt, std::nullopt},
        {"level",  std::nullopt, 1           },
        {"LEVEL",  std::nullopt, 1           },
        {"level",  2,            std::nullopt}, // the same as line 2, not only as line 1 in another case
        {"Level2", std::nullopt, std::nullopt},
        {"",       std::nullopt, std::nullopt},
        {"",       6,            std::nullopt},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const NameTable::Found found = names.record(steps[i].name, static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(found.same ? std::optional(found.same->line) : std::nullopt, steps[i].same) << i;
        EXPECT_EQ(found.sameButCase ? std::optional(found.sameButCase->line) : std::nullopt, steps[i].sameButCase) << i;
    }
    for (std::uint32_t n = 0; n < 100'000; ++n) {
        ASSERT_FALSE(names.record("Tag_" + std::to_string(n), n + 100).same);
    }
    const NameTable::Found again = names.record("tag_99999", 1);
    ASSERT_TRUE(again.sameButCase);
    EXPECT_EQ(again.sameButCase->name, "Tag_99999");
    EXPECT_EQ(again.sameButCase->line, 100'099U);
    EXPECT_EQ(names.record("LEVEL", 1).same->line, 3U);
}

} // namespace
} // namespace rtuaddr::taglist
