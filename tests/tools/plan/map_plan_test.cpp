// The plan with a device map against the optimum found by trying every grouping of small lists,
// and the rule that no request reads an address the device does not hold.
#include "plan/map_plan.h"
#include "plan/serial_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace rtuaddr::cli {
namespace {

const SerialSettings line{.baud = 9600, .parity = Parity::Even, .dataBits = 8, .stopBits = 1};

PlanTag tagAt(std::uint32_t reference, std::uint32_t station = 1) {
    PlanTag tag;
    tag.address = std::to_string(station) + "@W" + std::to_string(reference);
    tag.type = ValueType::Int16;
    return tag;
}

double planMicros(const RequestPlan &plan, double turnaround) {
    double total = 0;
    for (const Request &request : plan.requests) {
        total += requestTime(request, line, turnaround).total();
    }
    return total;
}

double requestMicros(std::uint32_t quantity, double turnaround) {
    const Request request{.station = 1, .function = 3, .area = nullptr, .start = 0, .quantity = quantity, .tags = {}};
    return requestTime(request, line, turnaround).total();
}

// Every way to cut the sorted addresses into runs read by one request each: the least time of
// those whose runs fit the limit and read no address the map lacks.
double bruteForce(const std::vector<std::uint32_t> &addresses, const DeviceMap &map, std::uint32_t limit,
                  double turnaround) {
    const std::size_t n = addresses.size();
    double best = std::numeric_limits<double>::infinity();
    for (std::uint32_t cuts = 0; cuts < (1U << (n - 1)); ++cuts) {
        double total = 0;
        std::size_t first = 0;
        bool valid = true;
        for (std::size_t i = 0; i < n && valid; ++i) {
            const bool last = i == n - 1 || ((cuts >> i) & 1U) != 0;
            if (!last) {
                valid = mapHolds(map, 3, addresses[i] + 1, addresses[i + 1] - 1);
                continue;
            }
            const std::uint32_t quantity = addresses[i] - addresses[first] + 1;
            valid = quantity <= limit;
            total += requestMicros(quantity, turnaround);
            first = i + 1;
        }
        if (valid) {
            best = std::min(best, total);
        }
    }
    return best;
}

TEST(MapPlan, TakesTheLeastTimeOfEveryGroupingOfSmallLists) {
    std::mt19937 random(4);
    for (int round = 0; round < 300; ++round) {
        // Holding registers 0 to 199 with a few holes; tags at least two apart, never on a hole.
        DeviceMap map;
        std::set<std::uint32_t> holes;
        const int holeCount = std::uniform_int_distribution<int>(0, 4)(random);
        for (int h = 0; h < holeCount; ++h) {
            holes.insert(std::uniform_int_distribution<std::uint32_t>(0, 199)(random));
        }
        std::uint32_t start = 0;
        for (const std::uint32_t hole : holes) {
            if (hole > start) {
                map.ranges.push_back({.area = &holdingRegisterArea, .first = start, .last = hole - 1});
            }
            start = hole + 1;
        }
        map.ranges.push_back({.area = &holdingRegisterArea, .first = start, .last = 199});
        std::vector<std::uint32_t> addresses;
        std::uint32_t address = std::uniform_int_distribution<std::uint32_t>(0, 10)(random);
        const std::size_t count = std::uniform_int_distribution<std::size_t>(1, 9)(random);
        while (addresses.size() < count && address < 200) {
            if (holes.count(address) == 0) {
                addresses.push_back(address);
            }
            address += std::uniform_int_distribution<std::uint32_t>(2, 30)(random);
        }
        const std::uint32_t limit = std::uniform_int_distribution<std::uint32_t>(5, 125)(random);
        const double turnaround = std::uniform_int_distribution<int>(0, 3)(random) * 10'000.0;
        std::vector<PlanTag> tags;
        for (const std::uint32_t a : addresses) {
            tags.push_back(tagAt(40001 + a));
        }
        std::shuffle(tags.begin(), tags.end(), random);
        SCOPED_TRACE("round " + std::to_string(round) + ": limit " + std::to_string(limit));
        const MapPlan plan =
            planWithMap(tags, {.maxRegisters = limit, .maxBits = 2000, .maxGap = 0}, 1, map, line, turnaround);
        EXPECT_NEAR(planMicros(plan.plan, turnaround), bruteForce(addresses, map, limit, turnaround), 1e-6);
        // Every tag is read, and every address a request reads is a tag's or one the device holds.
        std::set<std::size_t> served;
        for (const Request &request : plan.plan.requests) {
            EXPECT_LE(request.quantity, limit);
            served.insert(request.tags.begin(), request.tags.end());
            for (std::uint32_t a = request.start; a < request.start + request.quantity; ++a) {
                EXPECT_TRUE(mapHolds(map, 3, a, a) ||
                            std::find(addresses.begin(), addresses.end(), a) != addresses.end())
                    << "address " << a;
            }
        }
        EXPECT_EQ(served.size(), tags.size());
    }
}

TEST(MapPlan, ShowsTheGapsItJoinsAndLeavesAreasTheMapLacksAlone) {
    DeviceMap map;
    map.ranges.push_back({.area = &holdingRegisterArea, .first = 0, .last = 99});
    // 40001 and 40005 join across 40002 to 40004, on station 1 and station 2 alike (the map is
    // the device's); 40050 is too far to be worth it.  The map knows no input registers: those
    // stay apart, however close.
    const MapPlan plan = planWithMap(
        {tagAt(40001), tagAt(40005), tagAt(40050), tagAt(40001, 2), tagAt(40005, 2), tagAt(30001), tagAt(30003)}, {}, 1,
        map, line, 0);
    std::vector<std::tuple<int, int, std::uint32_t, std::uint32_t>> shapes;
    for (const Request &request : plan.plan.requests) {
        shapes.emplace_back(request.station, request.function, request.start, request.quantity);
    }
    EXPECT_EQ(shapes, (std::vector<std::tuple<int, int, std::uint32_t, std::uint32_t>>{
                          {1, 3, 0,  5},
                          {1, 3, 49, 1},
                          {1, 4, 0,  1},
                          {1, 4, 2,  1},
                          {2, 3, 0,  5}
    }));
    ASSERT_EQ(plan.gaps.size(), 2U);
    EXPECT_EQ(plan.gaps[0].request, 0U);
    EXPECT_EQ(plan.gaps[0].first, 1U);
    EXPECT_EQ(plan.gaps[0].last, 3U);
    EXPECT_EQ(plan.gaps[1].request, 4U);
    EXPECT_TRUE(mapKnowsArea(map, 3));
    EXPECT_FALSE(mapKnowsArea(map, 4));
    EXPECT_FALSE(mapHolds(map, 3, 99, 100));
}

} // namespace
} // namespace rtuaddr::cli
