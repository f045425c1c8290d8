// Who a device found on a line is: its identification, from Read Device Identification
// (0x2B/0x0E) or, where the device refuses that, Report Server ID (0x11).
#pragma once

#include "link/bus_probe.h"

#include <cstdint>
#include <string>

namespace rtuaddr::link {

struct Identity {
    std::string via; // "0x2B/0x0E" or "0x11"; empty when the device gave none
    std::string vendor;
    std::string product;
    std::string revision;
    std::string serverId; // 0x11: the server id and run indicator, and the data as text or hex
    std::string problem;  // why there is none: the answers to both requests
};

// Asks the station for its identification: Read Device Identification (0x2B/0x0E, the basic
// objects vendor, product code and revision), and Report Server ID (0x11) where that is refused.
[[nodiscard]] Identity identifyStation(ProbeLine &line, std::uint8_t station, double waitMicros);

} // namespace rtuaddr::link
