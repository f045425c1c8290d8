// A device map: the address ranges a device has, per Modbus data area.  `scan --map` writes it
// with --out-map, `serve --map` answers only its addresses, and `plan --device-map` plans
// within its ranges.  The file is a CSV with the header "area,first,last", one range a line:
//
//   area,first,last
//   holding registers,W40001,W40100
//   coils,B1,B64
//
// area is the Modbus data area as the tool names it (coils, discrete inputs, input registers,
// holding registers); first and last are addresses in the driver's notation, without a station
// or a bit, both in that area, first <= last.  Blank lines and lines beginning with "#" are
// skipped; ranges may come in any order and may overlap.
#pragma once

#include "protocol/modbus_map.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::plan {

struct MapRange {
    const protocol::DataArea *area = nullptr;
    std::uint32_t first = 0; // 0-based protocol addresses, first <= last
    std::uint32_t last = 0;
};

struct DeviceMap {
    std::vector<MapRange> ranges; // sorted by area (in dataAreaTable's order) and first, joined where they touch
};

struct DeviceMapFile {
    DeviceMap map;
    std::string error;      // "FILE:LINE: ..." when the file is no device map, or cannot be read
    bool fileError = false; // the error is the system's: the file cannot be opened or read
    bool mapHeader = false; // the first line is a device map's header (else the file may be a tag list)
};

// True when the line is a device map's header: area,first,last (in any case, blanks around).
[[nodiscard]] bool isDeviceMapHeader(std::string_view line);

[[nodiscard]] DeviceMapFile readDeviceMap(const std::string &path);

// The ranges sorted and joined where they overlap or touch.
[[nodiscard]] DeviceMap normalisedMap(std::vector<MapRange> ranges);

// The file's text for a map: the header, then one line a range.
[[nodiscard]] std::string deviceMapText(const DeviceMap &map);

// An address of the area in the driver's notation: "W40001", "B10001".
[[nodiscard]] std::string driverAddress(const protocol::DataArea &area, std::uint32_t address);

} // namespace rtuaddr::plan
