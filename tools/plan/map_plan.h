// The fastest plan for a device whose map is known: neighbouring requests are joined when reading
// the gap between them costs less time on the line than a request of its own, never across an
// address the device does not hold, and within the limits of one request.
#pragma once

#include "ground/serial_settings.h"
#include "plan/device_map.h"
#include "plan/request_plan.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rtuaddr::plan {

// The map's ranges of the data area that the read function reads: whether it has any (only then
// does it tell where the holes are), and whether one holds every address from first to last.
[[nodiscard]] bool mapKnowsArea(const DeviceMap &map, std::uint8_t function);
[[nodiscard]] bool mapHolds(const DeviceMap &map, std::uint8_t function, std::uint32_t first, std::uint32_t last);

// A gap a request reads only to join its neighbours: 0-based addresses of the request's area.
struct JoinedGap {
    std::size_t request; // index into the plan's requests
    std::uint32_t first;
    std::uint32_t last;
};

struct MapPlan {
    RequestPlan plan;
    std::vector<JoinedGap> gaps; // by request, then address
};

// The plan of the tags (as makePlan with no gap), then per station and data area the cut of the
// tags' values into requests that takes the least time at the serial settings with the turnaround
// (a value is never cut, nor values that overlap; a register bit goes with its register).
// The map is the device's, whichever station it answers as; requests of an area the map does
// not know are left as they are.
[[nodiscard]] MapPlan planWithMap(std::vector<PlanTag> tags, const PlanLimits &limits, std::uint8_t defaultStation,
                                  const DeviceMap &map, const ground::SerialSettings &serial, double turnaroundMicros);

} // namespace rtuaddr::plan
