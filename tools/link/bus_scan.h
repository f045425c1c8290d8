// The search for the devices on a line: each serial setting in turn (or the one TCP host), each
// station probed once with a wait that follows from the frames' time, until a setting has
// devices.  What comes back is counted per setting, noise included: a wrong CRC or bytes that
// are no answer hint at a device that talks at another setting.
#pragma once

#include "link/bus_probe.h"
#include "link/modbus_link.h"
#include "link/station_identity.h"
#include "protocol/function_codes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rtuaddr::link {

struct BusScanPlan {
    ground::LinkTarget target;                    // the port or host; the serial settings come from settings
    std::vector<ground::SerialSettings> settings; // in the order tried; one (ignored) for TCP
    std::vector<std::uint8_t> stations;
    std::uint8_t function = protocol::function::readHoldingRegisters; // the probe: a read of one item
    std::uint32_t address = 0;
    std::uint32_t turnaroundMs = 50;
    bool allSettings = false;
    bool identify = false;
};

struct FoundDevice {
    std::uint8_t station = 0;
    ground::SerialSettings serial;
    ProbeResult result = ProbeResult::Answer; // Answer or Exception
    std::uint8_t exception = 0;
    Identity identity; // with identify
    bool late = false; // the answer came after the try's wait: --turnaround is too short for it
};

struct SettingTally {
    ground::SerialSettings serial;
    std::size_t tries = 0;
    std::size_t found = 0;
    std::size_t silent = 0;
    std::size_t badCrc = 0;
    std::size_t garbage = 0;    // answers that were no answer of the station probed
    std::size_t echoes = 0;     // of those, the ones that began with the request itself
    std::size_t strayBytes = 0; // bytes between tries
    std::size_t gateway = 0;    // exceptions 0A/0B of a TCP gateway
    std::size_t late = 0;       // devices whose answer came after the wait
    // Noise: a device may talk at this setting, though not as the scan asks (an echo is no sign of one).
    [[nodiscard]] bool noisy() const { return badCrc + (garbage - echoes) + strayBytes > 0; }
};

struct BusScanProgress {
    std::size_t tries;      // made so far
    std::size_t maxTries;   // of the whole plan
    double microsLeft;      // at most, for the tries still to make
    std::size_t setting;    // index of the setting being tried
    std::uint8_t station;   // being probed
    std::size_t foundSoFar; // devices found
};

struct BusScanEvents {
    std::function<void(const BusScanProgress &)> progress;
    std::function<void(const FoundDevice &)> found;        // as each device is found (identified)
    std::function<void(const SettingTally &)> settingDone; // after each setting
};

struct BusScanResult {
    std::vector<FoundDevice> devices;
    std::vector<SettingTally> tallies; // one per setting tried
    std::size_t tries = 0;
    bool stoppedEarly = false; // devices answered before the last setting, and not --all-settings
    bool interrupted = false;
    ground::LinkError lineError; // the port or host could not be opened, or failed
};

// The wait of each try at each setting: tryMicros the most a try takes (an answer read to its
// end), tryWait that and the wait for the answer's first byte, the most a silent try takes.
[[nodiscard]] double tryMicros(const BusScanPlan &plan, const ground::SerialSettings &serial);
[[nodiscard]] TryWait tryWait(const BusScanPlan &plan, const ground::SerialSettings &serial);
// The most the whole plan takes, once the line is open: every try at its most, and the wait for a
// late answer after each setting's last try (the identifications of the devices found aside).
[[nodiscard]] double planMaxMicros(const BusScanPlan &plan);
[[nodiscard]] std::size_t planTries(const BusScanPlan &plan);

[[nodiscard]] BusScanResult runBusScan(const BusScanPlan &plan, const BusScanEvents &events);

} // namespace rtuaddr::link
