// The device map file that scan --out-map writes and serve --map and plan --device-map read.
#include "plan/device_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace rtuaddr::plan {
namespace {

// Checks that a device's address ranges survive the way through a CSV file, and that a file which
// is no map says why. This helper puts a text into a temporary file, reads it with readDeviceMap
// and returns the result, which holds the map, an error text and two flags. One test brings
// unordered ranges into their written form and back; the other goes through bad lines, a wrong
// header and a file that does not exist.
DeviceMapFile readText(const std::string &text) {
    // A name of this test's own: CTest runs the tests of this file at once, each in a process.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("rtuaddr_map_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
         std::to_string(::getpid()) + ".csv");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // read. Binary mode keeps the "\r\n" of the tests as given.
    std::ofstream(path, std::ios::binary) << text;
    DeviceMapFile file = readDeviceMap(path.string());
    // Removed before any check runs, so a failing test leaves no file behind.
    std::filesystem::remove(path);
    return file;
}

TEST(DeviceMap, ReadsRangesSortedAndJoinedAndWritesThemBack) {
    // The input mixes a comment, a header with capitals and blanks, CRLF ends and an empty line.
    // W40001-W40010 and W40011-W40012 touch and become one range; W40021 stays apart because
    // W40013 to W40020 lie between.
    const DeviceMapFile file = readText("# bench pump\r\nArea, First, Last\r\n"
                                        "holding registers,W40021,W40030\r\n"
                                        "coils,B1,B8\r\n"
                                        "holding registers,W40001,W40010\r\n"
                                        "holding registers,W40011,W40012\r\n"
                                        "\r\n"
                                        "discrete inputs,B10001,B10001\r\n"
                                        "input registers,W30001,W30002\r\n");
    ASSERT_EQ(file.error, "");
    EXPECT_TRUE(file.mapHeader);
    const std::string text = deviceMapText(file.map);
    EXPECT_EQ(text, "area,first,last\n"
                    "coils,B1,B8\n"
                    "discrete inputs,B10001,B10001\n"
                    "input registers,W30001,W30002\n"
                    "holding registers,W40001,W40012\n"
                    "holding registers,W40021,W40030\n");
    // The written form must be stable: read again and written again, it gives the same text.
    const DeviceMapFile again = readText(text);
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(deviceMapText(again.map), text);
}

TEST(DeviceMap, NamesTheLineThatIsNoRange) {
    struct Case {
        std::string body;
        std::string error; // after "FILE:2: "
    };
    const std::vector<Case> cases{
        {"holding registers,W40001",          "a range is area,first,last"                                        },
        {"registers,W40001,W40002",
         "\"registers\" is no data area (coils, discrete inputs, input registers, holding registers)"             },
        {"holding registers,W40010,W40001",   "the first address comes after the last"                            },
        {"holding registers,W30001,W30002",   "W30001 is one of the input registers, not of the holding registers"},
        {"holding registers,2@W40001,W40002", "2@W40001: a map's address has no station and no bit"               },
        {"holding registers,W40001.3,W40002", "W40001.3: a map's address has no station and no bit"               },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        const DeviceMapFile file = readText("area,first,last\n" + c.body + "\n");
        const auto colon = file.error.find(":2: ");
        ASSERT_NE(colon, std::string::npos) << file.error;
        EXPECT_EQ(file.error.substr(colon + 4), c.error);
    }
    const DeviceMapFile tagList = readText("address,type\nW40001,int16\n");
    // A tag list has another header, and this flag tells it from a map with a bad line; the error
    // is set all the same.
    EXPECT_FALSE(tagList.mapHeader);
    EXPECT_NE(tagList.error, "");
    const DeviceMapFile missing = readDeviceMap("/no/such/map.csv");
    // A file that cannot be opened has its own flag, apart from errors in the content.
    EXPECT_TRUE(missing.fileError);
}

} // namespace
} // namespace rtuaddr::plan
