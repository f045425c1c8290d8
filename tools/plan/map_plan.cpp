#include "plan/map_plan.h"

#include "plan/serial_line.h"

#include <algorithm>
#include <limits>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;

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

// What one request must read whole: a value of a tag, where a register bit counts as its
// register.  Values of several tags may overlap; each is read whole by one request.
struct Unit {
    std::uint32_t start;
    std::uint32_t end; // one past the last address
    std::size_t tag;
};

// The values of the tags of one station and read function, by address.
std::vector<Unit> unitsOf(const RequestPlan &plan, const std::vector<std::size_t> &tags) {
    std::vector<Unit> units;
    for (const std::size_t t : tags) {
        const TagPlace &place = plan.places[t];
        const PlanTag &tag = plan.tags[t];
        const std::uint32_t size =
            place.area->registerBit ? 1 : std::max<std::uint32_t>(valueRegisters(tag.type, tag.length), 1);
        for (std::uint32_t offset = 0; offset < place.span; offset += size) {
            units.push_back(
                {.start = place.start + offset, .end = place.start + std::min(offset + size, place.span), .tag = t});
        }
    }
    std::sort(units.begin(), units.end(), [](const Unit &a, const Unit &b) {
        return a.start != b.start ? a.start < b.start : (a.end != b.end ? a.end < b.end : a.tag < b.tag);
    });
    return units;
}

double readMicros(const Request &head, std::uint32_t quantity, const SerialSettings &serial, double turnaroundMicros) {
    Request joined = head;
    joined.quantity = quantity;
    return requestTime(joined, serial, turnaroundMicros).total();
}

// The least-time cut of the units, in address order, into requests: best[k] is the least time
// of the first k units, from[k] where the last group of that cut begins.  A group reads from its
// first unit's start to the end of the furthest, within the limit, and across no address the
// device lacks.  Every cut of the addresses into requests that read no address twice is such a
// grouping, so the least of them is found.
std::vector<std::pair<std::size_t, std::size_t>> leastTimeGroups(const std::vector<Unit> &units, const Request &head,
                                                                 const DeviceMap &map, std::uint32_t limit,
                                                                 const SerialSettings &serial,
                                                                 double turnaroundMicros) {
    const std::size_t count = units.size();
    std::vector<double> best(count + 1, std::numeric_limits<double>::infinity());
    std::vector<std::size_t> from(count + 1, 0);
    best[0] = 0;
    for (std::size_t first = 0; first < count; ++first) {
        std::uint32_t groupEnd = units[first].start;
        for (std::size_t last = first; last < count; ++last) {
            const Unit &unit = units[last];
            if (unit.start > groupEnd && !mapHolds(map, head.function, groupEnd, unit.start - 1)) {
                break; // a longer group would read the same hole
            }
            groupEnd = std::max(groupEnd, unit.end);
            const std::uint32_t quantity = groupEnd - units[first].start;
            if (quantity > limit) {
                break;
            }
            const double time = best[first] + readMicros(head, quantity, serial, turnaroundMicros);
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
    return groups;
}

double runMicros(const std::vector<Request> &requests, const SerialSettings &serial, double turnaroundMicros) {
    double total = 0;
    for (const Request &request : requests) {
        total += requestTime(request, serial, turnaroundMicros).total();
    }
    return total;
}

// The requests of one run of a known area, with the gaps they read only to join; the run's own
// requests where they take no more time (tags that overlap may be read best by requests that
// overlap too).
void planRun(const RequestPlan &base, const std::vector<Request> &run, const DeviceMap &map, std::uint32_t limit,
             const SerialSettings &serial, double turnaroundMicros, MapPlan &result) {
    std::vector<std::size_t> tags;
    for (const Request &request : run) {
        for (const std::size_t t : request.tags) {
            if (std::find(tags.begin(), tags.end(), t) == tags.end()) {
                tags.push_back(t);
            }
        }
    }
    const std::vector<Unit> units = unitsOf(base, tags);
    const Request &head = run.front();
    std::vector<Request> joined;
    std::vector<JoinedGap> gaps;
    for (const auto &[first, last] : leastTimeGroups(units, head, map, limit, serial, turnaroundMicros)) {
        Request request{.station = head.station,
                        .function = head.function,
                        .area = head.area,
                        .start = units[first].start,
                        .quantity = 0,
                        .tags = {}};
        std::uint32_t end = units[first].start;
        for (std::size_t i = first; i <= last; ++i) {
            const Unit &unit = units[i];
            if (unit.start > end) {
                gaps.push_back(
                    {.request = result.plan.requests.size() + joined.size(), .first = end, .last = unit.start - 1});
            }
            end = std::max(end, unit.end);
            if (std::find(request.tags.begin(), request.tags.end(), unit.tag) == request.tags.end()) {
                request.tags.push_back(unit.tag);
            }
        }
        request.quantity = end - request.start;
        joined.push_back(std::move(request));
    }
    if (runMicros(run, serial, turnaroundMicros) <= runMicros(joined, serial, turnaroundMicros)) {
        result.plan.requests.insert(result.plan.requests.end(), run.begin(), run.end());
        return;
    }
    result.gaps.insert(result.gaps.end(), gaps.begin(), gaps.end());
    result.plan.requests.insert(result.plan.requests.end(), joined.begin(), joined.end());
}

} // namespace

MapPlan planWithMap(std::vector<PlanTag> tags, const PlanLimits &limits, std::uint8_t defaultStation,
                    const DeviceMap &map, const SerialSettings &serial, double turnaroundMicros) {
    PlanLimits tight = limits;
    tight.maxGap = 0;
    RequestPlan base = makePlan(std::move(tags), tight, defaultStation);
    const std::vector<Request> requests = std::move(base.requests);
    MapPlan result;
    result.plan = std::move(base);
    result.plan.requests.clear();
    for (std::size_t begin = 0; begin < requests.size();) {
        // One run: the requests of one station and function, in address order.
        std::size_t end = begin;
        while (end < requests.size() && requests[end].station == requests[begin].station &&
               requests[end].function == requests[begin].function) {
            ++end;
        }
        const std::vector<Request> run(requests.begin() + static_cast<std::ptrdiff_t>(begin),
                                       requests.begin() + static_cast<std::ptrdiff_t>(end));
        if (mapKnowsArea(map, run.front().function)) {
            const std::uint32_t limit = readsRegisters(run.front()) ? limits.maxRegisters : limits.maxBits;
            planRun(result.plan, run, map, limit, serial, turnaroundMicros, result);
        } else {
            // A map that knows nothing of the area tells no holes: the plan's requests stay.
            result.plan.requests.insert(result.plan.requests.end(), run.begin(), run.end());
        }
        begin = end;
    }
    return result;
}

} // namespace rtuaddr::plan
