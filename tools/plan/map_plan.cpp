#include "plan/map_plan.h"

#include "plan/serial_line.h"

#include <algorithm>
#include <limits>

namespace rtuaddr::cli {

bool mapKnowsArea(const DeviceMap &map, std::uint8_t function) {
    return std::any_of(map.ranges.begin(), map.ranges.end(),
                       [&](const MapRange &range) { return range.area->readFunction == function; });
}

bool mapHolds(const DeviceMap &map, std::uint8_t function, std::uint32_t first, std::uint32_t last) {
    return std::any_of(map.ranges.begin(), map.ranges.end(), [&](const MapRange &range) {
        return range.area->readFunction == function && range.first <= first && last <= range.last;
    });
}

namespace {

std::uint64_t endOf(const Request &request) {
    return std::uint64_t{request.start} + request.quantity;
}

double timeOf(const Request &first, std::uint64_t end, const SerialSettings &serial, double turnaroundMicros) {
    Request joined = first;
    joined.quantity = static_cast<std::uint32_t>(end - first.start);
    return requestTime(joined, serial, turnaroundMicros).total();
}

} // namespace

MapPlan planWithMap(std::vector<PlanTag> tags, const PlanLimits &limits, std::uint8_t defaultStation,
                    const DeviceMap &map, const SerialSettings &serial, double turnaroundMicros) {
    PlanLimits tight = limits;
    tight.maxGap = 0;
    RequestPlan base = makePlan(std::move(tags), tight, defaultStation);
    MapPlan result;
    std::vector<Request> requests = std::move(base.requests);
    result.plan = std::move(base);
    result.plan.requests.clear();
    for (std::size_t begin = 0; begin < requests.size();) {
        // One run: the requests of one station and function, in address order.
        std::size_t end = begin;
        while (end < requests.size() && requests[end].station == requests[begin].station &&
               requests[end].function == requests[begin].function) {
            ++end;
        }
        const Request &head = requests[begin];
        const std::size_t count = end - begin;
        const std::uint32_t limit = readsRegisters(head) ? limits.maxRegisters : limits.maxBits;
        // best[k]: the least time for the run's first k requests; from[k]: where the last group begins.
        std::vector<double> best(count + 1, std::numeric_limits<double>::infinity());
        std::vector<std::size_t> from(count + 1, 0);
        best[0] = 0;
        // held[i]: the device holds every address between request i and request i + 1, so a
        // request may read across.  A map that knows nothing of the area holds nothing.
        const bool known = mapKnowsArea(map, head.function);
        std::vector<bool> held(count, false);
        for (std::size_t i = 0; known && i + 1 < count; ++i) {
            const std::uint64_t gapFirst = endOf(requests[begin + i]);
            const std::uint32_t nextStart = requests[begin + i + 1].start;
            held[i] = nextStart <= gapFirst ||
                      mapHolds(map, head.function, static_cast<std::uint32_t>(gapFirst), nextStart - 1);
        }
        for (std::size_t last = 0; last < count; ++last) {
            std::uint64_t groupEnd = 0;
            for (std::size_t first = last + 1; first-- > 0;) {
                const Request &request = requests[begin + first];
                groupEnd = std::max(groupEnd, endOf(request));
                // A longer group would hold the same hole or pass the limit too.
                if (first < last && (!held[first] || groupEnd - request.start > limit)) {
                    break;
                }
                const double time = best[first] + timeOf(request, groupEnd, serial, turnaroundMicros);
                if (time < best[last + 1]) {
                    best[last + 1] = time;
                    from[last + 1] = first;
                }
            }
        }
        std::vector<std::pair<std::size_t, std::size_t>> groups;
        for (std::size_t k = count; k > 0; k = from[k]) {
            groups.emplace_back(from[k], k - 1);
        }
        std::reverse(groups.begin(), groups.end());
        for (const auto &[first, last] : groups) {
            Request joined = requests[begin + first];
            std::uint64_t joinedEnd = endOf(joined);
            for (std::size_t i = first + 1; i <= last; ++i) {
                const Request &next = requests[begin + i];
                if (next.start > joinedEnd) {
                    result.gaps.push_back({.request = result.plan.requests.size(),
                                           .first = static_cast<std::uint32_t>(joinedEnd),
                                           .last = next.start - 1});
                }
                joinedEnd = std::max(joinedEnd, endOf(next));
                for (const std::size_t tag : next.tags) {
                    if (std::find(joined.tags.begin(), joined.tags.end(), tag) == joined.tags.end()) {
                        joined.tags.push_back(tag);
                    }
                }
            }
            joined.quantity = static_cast<std::uint32_t>(joinedEnd - joined.start);
            result.plan.requests.push_back(std::move(joined));
        }
        begin = end;
    }
    return result;
}

} // namespace rtuaddr::cli
