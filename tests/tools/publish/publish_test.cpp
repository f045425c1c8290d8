// Where poll publishes: the broker URL read or refused, a tag's topic level, and the queue that
// keeps the samples in their order while the broker is away, with its spool file.
#include "publish/broker_address.h"
#include "publish/sample_queue.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace rtuaddr::publish {
namespace {

// Reads broker URLs into a BrokerAddress, escapes tag names into topic levels, and drives a
// bounded SampleQueue and its spool file through loss, return and restart. One parameterized test
// serves both outcomes of a URL, with a null host choosing the refusal. The queue tests watch
// order and the lost count together, because samples leave at the old end whichever way they came
// in. The spool test is one sequence on a directory of its own: write, take, take again, then take
// a damaged file.
struct AddressCase {
    const char *text;
    bool tls;
    const char *host; // nullptr: refused, and error holds the message's words
    std::uint32_t port;
    const char *prefix;
    const char *error;
};
std::ostream &operator<<(std::ostream &out, const AddressCase &c) {
    return out << c.text;
}

class BrokerAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(BrokerAddressTest, ReadsOrRefusesTheUrl) {
    const AddressCase &c = GetParam();
    // Filled with values that no URL in the table yields, so a refusal that had already written
    // the host would show.
    BrokerAddress address{.tls = false, .host = "unchanged", .port = 1, .prefix = "unchanged"};
    const auto error = readBrokerAddress(c.text, address);
    if (c.host == nullptr) {
        ASSERT_TRUE(error.has_value());
        // Only a fragment of the message is compared, so its other words may change without
        // touching the table.
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
        EXPECT_EQ(address.host, "unchanged");
        return;
    }
    ASSERT_FALSE(error.has_value()) << *error;
    EXPECT_EQ(address.tls, c.tls);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.prefix, c.prefix);
}

// Without a port the scheme decides: 1883 for mqtt, 8883 for mqtts. One trailing slash is dropped
// from the prefix and the brackets are taken off an IPv6 host. An empty port is refused like 0 and
// 65536; it does not fall back to the default.
INSTANTIATE_TEST_SUITE_P(
    Urls, BrokerAddressTest,
    testing::Values(AddressCase{"mqtt://127.0.0.1/plant", false, "127.0.0.1", 1883, "plant", ""},
                    AddressCase{"mqtt://broker:1884/plant/line1/", false, "broker", 1884, "plant/line1", ""},
                    AddressCase{"mqtts://broker/p", true, "broker", 8883, "p", ""},
                    AddressCase{"mqtt://[::1]:1885/p", false, "::1", 1885, "p", ""},
                    AddressCase{"http://broker/p", false, nullptr, 0, "", "must be mqtt://"},
                    AddressCase{"mqtt://broker", false, nullptr, 0, "", "no PREFIX"},
                    AddressCase{"mqtt://broker/", false, nullptr, 0, "", "no PREFIX"},
                    AddressCase{"mqtt:///p", false, nullptr, 0, "", "no HOST"},
                    AddressCase{"mqtt://broker:0/p", false, nullptr, 0, "", "port from 1 to 65535"},
                    AddressCase{"mqtt://broker:65536/p", false, nullptr, 0, "", "port from 1 to 65535"},
                    AddressCase{"mqtt://broker:/p", false, nullptr, 0, "", "port from 1 to 65535"},
                    AddressCase{"mqtt://broker/plant/#", false, nullptr, 0, "", "'+', '#'"},
                    AddressCase{"mqtt://broker/a+b", false, nullptr, 0, "", "'+', '#'"},
                    AddressCase{"mqtt://broker/a//b", false, nullptr, 0, "", "without empty ones"},
                    AddressCase{"mqtt://[::1/p", false, nullptr, 0, "", "must be mqtt://"}));

// The percent sign is escaped as well, or a tag named "%2F" and a tag named "/" would end up on
// the same topic.
TEST(TopicLevel, EscapesWhatWouldOpenALevelOrMatchAWildcard) {
    EXPECT_EQ(topicLevel("Pump1_Run"), "Pump1_Run");
    EXPECT_EQ(topicLevel("2@W40001"), "2@W40001");
    EXPECT_EQ(topicLevel("a/b+c#d%e"), "a%2Fb%2Bc%23d%25e");
    // Control bytes are escaped one by one: 1B, 0A and 7F each become a percent sign and two hex
    // digits.
    EXPECT_EQ(topicLevel(std::string("t\x1b\n\x7f", 4)), "t%1B%0A%7F");
    // The literal is split because a hex escape takes every hex digit that follows: "\xBCck" would
    // read the c as part of the number.
    EXPECT_EQ(topicLevel("Dr\xC3\xBC"
                         "ck"),
              "Dr\xC3\xBC"
              "ck");                                 // UTF-8 passes
    // C3 opens a two-byte sequence, but '(' cannot continue it, so C3 alone is escaped and '('
    // passes.
    EXPECT_EQ(topicLevel("x\xC3(\xFF"), "x%C3(%FF"); // bytes that are not UTF-8 do not
    EXPECT_EQ(topicLevel("%2F"), "%252F");           // an escape is not taken for one
}

std::vector<std::string> topics(std::vector<Sample> samples) {
    std::vector<std::string> names;
    for (const Sample &sample : samples) {
        names.push_back(sample.topic);
    }
    return names;
}

TEST(SampleQueue, DropsTheOldestWhenFullAndCountsThem) {
    // Five pushes into three places: "d" pushes out "a", "e" pushes out "b", and both count as
    // lost.
    SampleQueue queue(3);
    for (const char *topic : {"a", "b", "c", "d", "e"}) {
        queue.push({.topic = topic, .payload = "{}"});
    }
    EXPECT_EQ(queue.lost(), 2U);
    EXPECT_EQ(topics(queue.takeAll()), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_TRUE(queue.empty());
}

TEST(SampleQueue, PutsBackTheUnacknowledgedFirstInTheirOrder) {
    SampleQueue queue(4);
    // "c" stands for a sample that arrived while "a" and "b" were out for delivery; being newer,
    // it must stay behind them.
    queue.push({.topic = "c", .payload = ""});
    queue.putBack({
        {.topic = "a", .payload = ""},
        {.topic = "b", .payload = ""}
    });
    EXPECT_EQ(queue.lost(), 0U);
    EXPECT_EQ(queue.front().topic, "a");
    // Beyond the capacity, the oldest of those put back go.
    queue.putBack({
        {.topic = "x", .payload = ""},
        {.topic = "y", .payload = ""},
        {.topic = "z", .payload = ""}
    });
    // Three samples were held and the capacity is 4, so one of the three put back fits. "z" is the
    // newest of them and stays next to "a"; "x" and "y" are counted as lost.
    EXPECT_EQ(queue.lost(), 2U);
    EXPECT_EQ(topics(queue.takeAll()), (std::vector<std::string>{"z", "a", "b", "c"}));
}

TEST(Spool, KeepsTheSamplesAcrossARunAndIsTakenOnce) {
    // The process id keeps test runs at the same time out of each other's directory.
    const auto directory = std::filesystem::temp_directory_path() / ("rtuaddr-spool-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    // In the raw string \t is a backslash and a t, not a tab byte, and must come back as those two
    // characters.
    const std::vector<Sample> kept{
        {.topic = "p/0/1/W40001", .payload = R"({"values":[1],"name":"a\tb"})"},
        {.topic = "p/0/1/T%2F1",  .payload = "{}"                             }
    };
    ASSERT_FALSE(writeSpool(directory.string(), kept).has_value());
    std::vector<Sample> read;
    ASSERT_FALSE(takeSpool(directory.string(), read).has_value());
    ASSERT_EQ(read.size(), 2U);
    EXPECT_EQ(read[0].payload, kept[0].payload);
    EXPECT_EQ(read[1].topic, kept[1].topic);
    // Taking removes the file, otherwise the next run would publish the same samples again.
    EXPECT_FALSE(std::filesystem::exists(spoolPath(directory.string())));
    read.clear();
    // A missing spool is the normal start: no error and no samples.
    ASSERT_FALSE(takeSpool(directory.string(), read).has_value());
    EXPECT_TRUE(read.empty());
    // A file that is not a spool is refused, not taken for samples.
    std::ofstream(spoolPath(directory.string())) << "no tab here\n";
    const auto problem = takeSpool(directory.string(), read);
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("line 1 is no sample"), std::string::npos) << *problem;
    std::filesystem::remove_all(directory);
}

} // namespace
} // namespace rtuaddr::publish
