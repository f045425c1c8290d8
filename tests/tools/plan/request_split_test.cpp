// A read refused for an absent address, split until the absent tags are alone: against a device
// that holds every register but a few, only the tags on those fail, the present ones are read with
// their own values, the halves that answer and touch are one request again, and the split plan
// needs no split at the next scan.
#include "plan/request_split.h"

#include "protocol/function_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;

namespace {

struct SplitCase {
    std::string what;
    std::vector<std::string> tags;                                 // int16 each, one request unless the gap parts them
    std::set<std::uint32_t> absent;                                // 0-based holding registers the device does not hold
    std::uint8_t refusal;                                          // the exception it answers a read that touches one
    std::vector<std::string> failing;                              // the tags that fail, in the plan's order
    std::vector<std::pair<std::uint32_t, std::uint32_t>> requests; // start, quantity after the scan
};

std::ostream &operator<<(std::ostream &out, const SplitCase &c) {
    return out << c.what;
}

// A device whose holding register n holds n, and that answers a read touching an absent one
// with the case's exception; counts the requests it was sent.
struct Device {
    const SplitCase &c;
    int sent = 0;
    RequestResult read(const Request &request) {
        ++sent;
        RequestResult result;
        for (std::uint32_t a = request.start; a < request.start + request.quantity; ++a) {
            if (c.absent.contains(a)) {
                result.error = {.fault = LinkFault::Exception, .exception = c.refusal, .detail = {}};
                result.registers.clear();
                return result;
            }
            result.registers.push_back(static_cast<std::uint16_t>(a));
        }
        return result;
    }
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, OnlyTheAbsentTagsFail) {
    const SplitCase &c = GetParam();
    std::vector<PlanTag> tags;
    for (const std::string &address : c.tags) {
        tags.push_back(plainTag(address, ValueType::Int16));
    }
    PlanLimits limits;
    limits.maxGap = 10;
    RequestPlan plan = makePlan(tags, limits, 1);
    const std::size_t planned = plan.requests.size();
    Device device{c};
    const SplitScan scan = readSplitting(plan, [&](const Request &r) { return device.read(r); });
    ASSERT_EQ(scan.results.size(), plan.requests.size());
    ASSERT_EQ(scan.parents.size(), plan.requests.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> requests;
    for (const Request &request : plan.requests) {
        requests.emplace_back(request.start, request.quantity);
    }
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(scan.split.empty(), planned == plan.requests.size());
    const std::vector<TagReading> readings = tagReadings(plan, scan.results, LinkTarget{}, ByteOrder::Abcd);
    std::vector<std::string> failing;
    for (std::size_t t = 0; t < readings.size(); ++t) {
        if (!readings[t].ok) {
            failing.push_back(plan.tags[t].address);
            continue;
        }
        // The value of a present tag is its own register's.
        const std::uint32_t address = plan.places[t].start;
        EXPECT_EQ(valueTexts(readings[t]), std::vector<std::string>{std::to_string(address)}) << plan.tags[t].address;
    }
    EXPECT_EQ(failing, c.failing);
    // The next scan sends the split plan as it is: nothing is split again.
    device.sent = 0;
    const SplitScan again = readSplitting(plan, [&](const Request &r) { return device.read(r); });
    EXPECT_TRUE(again.split.empty());
    EXPECT_EQ(device.sent, static_cast<int>(plan.requests.size()));
}

const SplitCase splitCases[] = {
    {"every register there: one request, nothing split",
     {"W40099", "W40100"},
     {},
     exception::illegalDataAddress,
     {},
     {{98, 2}}                                                                                                                                           },
    {"the area ends at 40100: 40101 alone fails, 40099 and 40100 one request again",
     {"W40099", "W40100", "W40101"},
     {100},
     exception::illegalDataAddress,
     {"W40101"},
     {{98, 2}, {100, 1}}                                                                                                                                 },
    {"exception 03 where a device answers so",
     {"W40099", "W40100", "W40101"},
     {100},
     exception::illegalDataValue,
     {"W40101"},
     {{98, 2}, {100, 1}}                                                                                                                                 },
    {"two absent tags in the middle of eight",
     {"W40001", "W40002", "W40003", "W40004", "W40005", "W40006", "W40007", "W40008"},
     {3, 4},
     exception::illegalDataAddress,
     {"W40004", "W40005"},
     {{0, 3}, {3, 1}, {4, 1}, {5, 3}}                                                                                                                    },
    {"a gap joined by --max-gap that holds the hole: the tags on both sides read",
     {"W40001", "W40005"},
     {2},
     exception::illegalDataAddress,
     {},
     {{0, 1}, {4, 1}}                                                                                                                                    },
    {"a tag alone that is absent is not split",                                      {"W40010"}, {9}, exception::illegalDataAddress, {"W40010"}, {{9, 1}}},
    {"another exception is not an absent address: nothing is split",
     {"W40001", "W40002"},
     {1},
     exception::serverDeviceFailure,
     {"W40001", "W40002"},
     {{0, 2}}                                                                                                                                            },
};
INSTANTIATE_TEST_SUITE_P(Split, SplitTest, testing::ValuesIn(splitCases));

TEST(SplitRequest, HalvesTheTagsEachOverItsOwnSpan) {
    PlanLimits limits;
    limits.maxGap = 10;
    const RequestPlan plan = makePlan({plainTag("W40001", ValueType::Int32), plainTag("W40005", ValueType::Int16),
                                       plainTag("W40008", ValueType::Int16)},
                                      limits, 1);
    ASSERT_EQ(plan.requests.size(), 1U);
    const auto halves = splitRequest(plan, plan.requests[0]);
    ASSERT_TRUE(halves.has_value());
    EXPECT_EQ((*halves)[0].start, 0U);
    EXPECT_EQ((*halves)[0].quantity, 2U); // the int32 at 40001 alone
    EXPECT_EQ((*halves)[0].tags, std::vector<std::size_t>{0});
    EXPECT_EQ((*halves)[1].start, 4U); // 40005 to 40008, the gap between them still read
    EXPECT_EQ((*halves)[1].quantity, 4U);
    EXPECT_EQ((*halves)[1].tags, (std::vector<std::size_t>{1, 2}));
    Request single = plan.requests[0];
    single.tags = {1};
    EXPECT_FALSE(splitRequest(plan, single).has_value());
}

} // namespace
} // namespace rtuaddr::plan
