// Reading a whole tag list for the device commands: plain lists, CSV columns by name, quoted
// fields across lines, comments, and the lists that cannot be read.
#include "taglist/tag_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace rtuaddr::cli {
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

struct Row {
    std::string address;
    std::string type;
    std::string name;
    std::size_t line;
    bool operator==(const Row &) const = default;
};

std::vector<Row> rowsOf(const TagList &list) {
    std::vector<Row> rows;
    for (const TagListEntry &entry : list.tags) {
        rows.push_back({entry.address, entry.type, entry.name, entry.line});
    }
    return rows;
}

TEST_F(TagListTest, ReadsTheNamedColumnsOfACsvWhateverTheirOrder) {
    const std::string path = write("columns.csv", "\xEF\xBB\xBF# pump station\r\n"
                                                  "Type , NAME,Address\r\n"
                                                  "\r\n"
                                                  "float,Flow,W30001\r\n"
                                                  ",\"Run, pump 1\",B1\r\n"
                                                  "int16,\"two\n"
                                                  "lines\",W40001\r\n");
    const TagList list = readTagList(path);
    EXPECT_EQ(list.error, "");
    EXPECT_EQ(rowsOf(list),
              (std::vector<Row>{
                  {"W30001", "float", "Flow",        4},
                  {"B1",     "",      "Run, pump 1", 5},
                  {"W40001", "int16", "two\nlines",  6}
    }));
}

TEST_F(TagListTest, ReadsAPlainListOneAddressALine) {
    const std::string path = write("plain.txt", "W40001\n  # a comment\n\n 2@B10001 \nW30001.3\n");
    EXPECT_EQ(rowsOf(readTagList(path)), (std::vector<Row>{
                                             {"W40001",   "", "", 1},
                                             {"2@B10001", "", "", 4},
                                             {"W30001.3", "", "", 5}
    }));
}

TEST_F(TagListTest, ReadsListsAsLintDoes) {
    // A semicolon export in UTF-16 with other tools' column names.
    const std::string utf8 = "Tag Name;Modbus Address;Data Type\r\nFlow;W30001;REAL\r\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : utf8) {
        utf16 += c;
        utf16 += '\0';
    }
    EXPECT_EQ(rowsOf(readTagList(write("export.csv", utf16))), (std::vector<Row>{
                                                                  {"W30001", "REAL", "Flow", 2}
    }));
    EXPECT_EQ(readTagList(write("binary.csv", std::string("\x7F" "ELF\0\0\0", 7))).error.ends_with(
                  ": not a text file (it holds NUL bytes)"),
              true);
}

TEST_F(TagListTest, TakesTheAddressColumnGivenAndSaysWhenItIsMissing) {
    const std::string path = write("tags.csv", "tag,where\nFlow,W30001\n");
    // "tag" is one of the names of the name column.
    EXPECT_EQ(rowsOf(readTagList(path, std::string("where"))), (std::vector<Row>{
                                                                   {"W30001", "", "Flow", 2}
    }));
    EXPECT_EQ(readTagList(path, std::string("register")).error,
              path + ": no column named \"register\" (columns: \"tag\", \"where\")");
    EXPECT_EQ(readTagList(path).error, path + ": no address column (columns: \"tag\", \"where\")");
    const TagList missing = readTagList(path + ".missing");
    EXPECT_EQ(missing.error, path + ".missing: cannot open: No such file or directory");
    EXPECT_TRUE(missing.fileError);
}

} // namespace
} // namespace rtuaddr::cli
