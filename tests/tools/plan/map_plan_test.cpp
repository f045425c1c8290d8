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

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;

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

// The least time over every set of cuts between neighbouring addresses: a cut may not fall
// inside a value, each piece between cuts is one request from its first to its last address a
// tag reads, within the limit and across no address the map lacks.  Infinity when no cut works.
double bruteForceOverAddresses(const std::vector<std::pair<std::uint32_t, std::uint32_t>> &values, const DeviceMap &map,
                               std::uint32_t limit, double turnaround) {
    std::uint32_t low = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t high = 0;
    std::set<std::uint32_t> read;
    for (const auto &[start, end] : values) {
        low = std::min(low, start);
        high = std::max(high, end);
        for (std::uint32_t a = start; a < end; ++a) {
            read.insert(a);
        }
    }
    const std::uint32_t width = high - low; // cuts go between low + i - 1 and low + i, i in 1..width-1
    double best = std::numeric_limits<double>::infinity();
    for (std::uint32_t cuts = 0; cuts < (1U << (width - 1)); ++cuts) {
        std::vector<std::uint32_t> bounds{low};
        for (std::uint32_t i = 1; i < width; ++i) {
            if (((cuts >> (i - 1)) & 1U) != 0) {
                bounds.push_back(low + i);
            }
        }
        bounds.push_back(high);
        bool valid = std::none_of(values.begin(), values.end(), [&](const auto &value) {
            return std::any_of(bounds.begin(), bounds.end(),
                               [&](std::uint32_t cut) { return value.first < cut && cut < value.second; });
        });
        double total = 0;
        for (std::size_t b = 0; valid && b + 1 < bounds.size(); ++b) {
            const auto first = read.lower_bound(bounds[b]);
            if (first == read.end() || *first >= bounds[b + 1]) {
                continue; // nothing to read between these cuts
            }
            const std::uint32_t last = *std::prev(read.lower_bound(bounds[b + 1]));
            valid = last - *first + 1 <= limit;
            for (std::uint32_t a = *first; valid && a <= last; ++a) {
                valid = read.count(a) != 0 || mapHolds(map, 3, a, a);
            }
            total += requestMicros(last - *first + 1, turnaround);
        }
        if (valid) {
            best = std::min(best, total);
        }
    }
    return best;
}

bool overlapping(std::vector<std::pair<std::uint32_t, std::uint32_t>> values) {
    std::sort(values.begin(), values.end());
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i].first < values[i - 1].second) {
            return true;
        }
    }
    return false;
}

TEST(MapPlan, CutsValuesOfManyRegistersWhereTheLeastTimeLies) {
    // Values of two and four registers side by side, register bits that carry into the next
    // register, and overlapping tags: the cuts of a plan that splits at its limit first are not
    // always the cuts of the least time.
    std::mt19937 random(11);
    int cheaperThanPlain = 0;
    for (int round = 0; round < 400; ++round) {
        DeviceMap map;
        std::set<std::uint32_t> holes;
        for (int h = std::uniform_int_distribution<int>(0, 3)(random); h > 0; --h) {
            holes.insert(std::uniform_int_distribution<std::uint32_t>(0, 13)(random));
        }
        std::uint32_t from = 0;
        for (const std::uint32_t hole : holes) {
            if (hole > from) {
                map.ranges.push_back({.area = &holdingRegisterArea, .first = from, .last = hole - 1});
            }
            from = hole + 1;
        }
        map.ranges.push_back({.area = &holdingRegisterArea, .first = from, .last = 199});
        std::vector<PlanTag> tags;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> values; // [start, end) of each value
        for (int t = std::uniform_int_distribution<int>(1, 6)(random); t > 0; --t) {
            const std::uint32_t at = std::uniform_int_distribution<std::uint32_t>(0, 9)(random);
            const int kind = std::uniform_int_distribution<int>(0, 3)(random);
            PlanTag tag = tagAt(40001 + at);
            if (kind == 3) {
                // Bits from .10 on: the last carry into the next register.
                const std::uint32_t bits = std::uniform_int_distribution<std::uint32_t>(1, 10)(random);
                tag.address += ".10";
                tag.type = ValueType::Bool;
                tag.count = bits;
                for (std::uint32_t r = at; r <= at + (10 + bits - 1) / 16; ++r) {
                    values.emplace_back(r, r + 1);
                }
            } else {
                const std::uint32_t size = kind == 0 ? 1 : (kind == 1 ? 2 : 4);
                tag.type = kind == 0 ? ValueType::Int16 : (kind == 1 ? ValueType::Float : ValueType::Double);
                tag.count = std::uniform_int_distribution<std::uint32_t>(1, 2)(random);
                for (std::uint32_t v = 0; v < tag.count; ++v) {
                    values.emplace_back(at + v * size, at + (v + 1) * size);
                }
            }
            tags.push_back(tag);
        }
        const std::uint32_t limit = std::uniform_int_distribution<std::uint32_t>(4, 9)(random);
        const double turnaround = std::uniform_int_distribution<int>(0, 2)(random) * 5'000.0;
        SCOPED_TRACE("round " + std::to_string(round) + ": limit " + std::to_string(limit));
        const PlanLimits limits{.maxRegisters = limit, .maxBits = 2000, .maxGap = 0};
        const MapPlan plan = planWithMap(tags, limits, 1, map, line, turnaround);
        const double best = bruteForceOverAddresses(values, map, limit, turnaround);
        const double found = planMicros(plan.plan, turnaround);
        // Requests that overlap may beat every cut where tags overlap; where none do, the least
        // cut is the least time.
        const double plain = planMicros(makePlan(tags, limits, 1), turnaround);
        EXPECT_LE(found, best + 1e-6);
        EXPECT_LE(found, plain + 1e-6);
        if (!overlapping(values)) {
            EXPECT_NEAR(found, best, 1e-6);
        }
        cheaperThanPlain += found < plain - 1e-6 ? 1 : 0;
        // Every value lies whole in one request, and no request passes the limit.
        for (const auto &[start, end] : values) {
            EXPECT_TRUE(std::any_of(plan.plan.requests.begin(), plan.plan.requests.end(),
                                    [&](const Request &r) { return r.start <= start && end <= r.start + r.quantity; }))
                << "value " << start << " to " << end;
        }
        for (const Request &request : plan.plan.requests) {
            EXPECT_LE(request.quantity, limit);
        }
    }
    EXPECT_GT(cheaperThanPlain, 0); // the rounds do reach the cases where the cuts matter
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
} // namespace rtuaddr::plan
