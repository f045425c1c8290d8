// A tag's reading as read --json writes it and poll --publish sends it: value beside values, and
// quality beside ok, for each shape of value a tag holds and for a tag that failed.
#include "cli/device_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::plan;

namespace {

struct ReadingCase {
    const char *what;
    ValueType type;
    std::uint32_t length; // characters of a string
    std::uint32_t registersPerValue;
    std::vector<std::uint16_t> words;
    const char *members; // what the object holds from quality to the end of its values
};
std::ostream &operator<<(std::ostream &out, const ReadingCase &c) {
    return out << c.what;
}

class ReadingJsonTest : public testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingJsonTest, GivesTheOneValueOrTheArrayAndTheQuality) {
    const ReadingCase &c = GetParam();
    PlanTag tag;
    tag.address = "W40001";
    tag.type = c.type;
    tag.length = c.length;
    TagReading reading;
    reading.ok = true;
    reading.type = c.type;
    reading.registersPerValue = c.registersPerValue;
    reading.words = c.words;
    const std::string json = readingJson(tag, reading, TagPlace{}, false).finish();
    EXPECT_NE(json.find(c.members), std::string::npos) << json;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ReadingJsonTest,
    testing::Values(
        ReadingCase{
            "one number", ValueType::Int16, 0, 1, {0xFFFE},
                R"("quality":"good","value":-2,"values":[-2])"
},
        ReadingCase{"an array", ValueType::Int16, 0, 1, {1, 2}, R"("quality":"good","value":[1,2],"values":[1,2])"},
        ReadingCase{"a bit", ValueType::Bool, 0, 0, {1}, R"("quality":"good","value":1,"values":[1])"},
        // JSON has no NaN: null, as in values.
        ReadingCase{"NaN", ValueType::Float, 0, 2, {0x7FC0, 0}, R"("quality":"good","value":null,"values":[null])"},
        ReadingCase{
            "a string", ValueType::String, 2, 1, {0x4F4B}, R"("quality":"good","value":"OK","values":["OK"])"}));

TEST(ReadingJson, SaysAFailedTagIsBadWithNoValueAndItsError) {
    PlanTag tag;
    tag.address = "W40005";
    TagReading reading;
    reading.error = "no answer from station 1 within 1000 ms (timeout)";
    const std::string json = readingJson(tag, reading, TagPlace{}, false).finish();
    EXPECT_NE(json.find(R"("ok":false,"quality":"bad","value":null,"error":"no answer from station 1)"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.find("\"values\""), std::string::npos) << json;
}

} // namespace
} // namespace rtuaddr::cli
