// The map of a device: which addresses of each data area a station answers.  A map scan writes
// it, the simulator can answer from it, and the plan reads it to join requests across gaps that
// the device holds.
//
// A map file is text, one range a line in the driver's notation: "17@W40001-W40020" (station 17,
// holding registers 40001 to 40020), "17@B10001" (one discrete input).  A station of 1 may be left
// out; a line that begins with "#" and a blank line say nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

// One present range: the station, the read function of the Modbus data area (0x01 coils, 0x02
// discrete inputs, 0x03 holding registers, 0x04 input registers) and its first and last 0-based
// protocol addresses.
struct MapRange {
    std::uint8_t station = 0;
    std::uint8_t function = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

struct DeviceMap {
    std::vector<MapRange> ranges; // sorted by station, function and address, neighbours joined
};

// Sorts the ranges and joins those that touch or overlap.
void normalizeMap(DeviceMap &map);

// True when the map has any range for the station's data area: only then does it say where the
// holes are.
[[nodiscard]] bool mapKnowsArea(const DeviceMap &map, std::uint8_t station, std::uint8_t function);

// True when every address from first to last is in one present range.
[[nodiscard]] bool mapHolds(const DeviceMap &map, std::uint8_t station, std::uint8_t function, std::uint32_t first,
                            std::uint32_t last);

// The range in the driver's notation: "17@W40001-W40020", "B1".
[[nodiscard]] std::string mapRangeText(const MapRange &range);

// The whole file: a comment line, then one range a line.
[[nodiscard]] std::string mapFileText(const DeviceMap &map);

struct MapFileResult {
    DeviceMap map;
    std::string error; // "FILE:LINE: ..." or "FILE: cannot open: ..."; empty when the file was read
    bool fileError = false;
};

// Reads a map file (at most maxMapFileBytes).
inline constexpr std::size_t maxMapFileBytes = std::size_t{16} << 20U;
[[nodiscard]] MapFileResult readMapFile(const std::string &path);

// Reads the text of a map file; the error names lines as "LINE: ...".
[[nodiscard]] MapFileResult parseMapText(std::string_view text);

} // namespace rtuaddr::cli
