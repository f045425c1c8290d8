#include "plan/device_map.h"

#include "plan/request_plan.h"

#include "messages/messages.h"
#include "ground/plain_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>

namespace rtuaddr::cli {

namespace {

const ModbusArea *areaOfFunction(std::uint8_t function) {
    for (const ModbusArea &area : modbusAreaTable) {
        if (!area.registerBit && area.readFunction == function) {
            return &area;
        }
    }
    return nullptr;
}

// The driver's text of one address of the area: "W40001", "B10001".
std::string addressText(const ModbusArea &area, std::uint32_t address) {
    const bool registers = area.readFunction == 0x03 || area.readFunction == 0x04;
    std::string text(registers ? "W" : "B");
    text.append(std::to_string(area.referenceBase + address));
    return text;
}

struct End {
    std::uint8_t station;
    std::uint8_t function;
    std::uint32_t address;
};

// A "B" address names a coil or an input, as one bit; a "W" address one register.
bool isBitAddress(std::string_view text) {
    const std::size_t at = text.find('@');
    const std::string_view device = at == std::string_view::npos ? text : text.substr(at + 1);
    return !device.empty() && (device.front() == 'B' || device.front() == 'b' || device.find('.') != std::string_view::npos);
}

std::optional<End> readEnd(std::string_view text, std::uint8_t station, std::string &error) {
    PlanTag tag;
    tag.address = std::string(text);
    tag.type = isBitAddress(text) ? ValueType::Bool : ValueType::Int16;
    const TagPlace place = placeTag(tag, station);
    if (!place.problem.empty()) {
        error = displayText(text) + ": " + place.problem;
        return std::nullopt;
    }
    if (place.area->registerBit) {
        error = displayText(text) + ": a map names registers, coils and inputs, not bits of registers";
        return std::nullopt;
    }
    return End{.station = place.station, .function = place.area->readFunction, .address = place.start};
}

} // namespace

void normalizeMap(DeviceMap &map) {
    std::vector<MapRange> &ranges = map.ranges;
    std::sort(ranges.begin(), ranges.end(), [](const MapRange &a, const MapRange &b) {
        return std::tie(a.station, a.function, a.first, a.last) < std::tie(b.station, b.function, b.first, b.last);
    });
    std::vector<MapRange> joined;
    for (const MapRange &range : ranges) {
        if (!joined.empty()) {
            MapRange &last = joined.back();
            if (last.station == range.station && last.function == range.function &&
                std::uint64_t{range.first} <= std::uint64_t{last.last} + 1) {
                last.last = std::max(last.last, range.last);
                continue;
            }
        }
        joined.push_back(range);
    }
    ranges = std::move(joined);
}

bool mapKnowsArea(const DeviceMap &map, std::uint8_t station, std::uint8_t function) {
    return std::any_of(map.ranges.begin(), map.ranges.end(), [&](const MapRange &range) {
        return range.station == station && range.function == function;
    });
}

bool mapHolds(const DeviceMap &map, std::uint8_t station, std::uint8_t function, std::uint32_t first,
              std::uint32_t last) {
    return std::any_of(map.ranges.begin(), map.ranges.end(), [&](const MapRange &range) {
        return range.station == station && range.function == function && range.first <= first && last <= range.last;
    });
}

std::string mapRangeText(const MapRange &range) {
    const ModbusArea *area = areaOfFunction(range.function);
    if (area == nullptr) {
        return {};
    }
    std::string text = std::to_string(range.station);
    text.append("@").append(addressText(*area, range.first));
    if (range.last != range.first) {
        text.append("-").append(addressText(*area, range.last));
    }
    return text;
}

std::string mapFileText(const DeviceMap &map) {
    std::string text = "# present ranges: station@first-last in the driver's notation\n";
    for (const MapRange &range : map.ranges) {
        text += mapRangeText(range) + "\n";
    }
    return text;
}

MapFileResult parseMapText(std::string_view text) {
    MapFileResult result;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line = trimBlanks(line);
        if (!line.empty() && line.back() == '\r') {
            line = trimBlanks(line.substr(0, line.size() - 1));
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::string where = std::to_string(lineNumber) + ": ";
        const std::size_t dash = line.find('-');
        std::string error;
        const std::optional<End> first = readEnd(trimBlanks(line.substr(0, dash)), 1, error);
        if (!first) {
            result.error = where + error;
            return result;
        }
        std::optional<End> last = first;
        if (dash != std::string_view::npos) {
            // The last address takes the first one's station when it has none of its own.
            last = readEnd(trimBlanks(line.substr(dash + 1)), first->station, error);
            if (!last) {
                result.error = where + error;
                return result;
            }
        }
        if (last->station != first->station || last->function != first->function) {
            result.error = where + displayText(line) + ": both ends of a range must name one station's data area";
            return result;
        }
        if (last->address < first->address) {
            result.error = where + displayText(line) + ": the range ends before it begins";
            return result;
        }
        result.map.ranges.push_back(
            {.station = first->station, .function = first->function, .first = first->address, .last = last->address});
    }
    normalizeMap(result.map);
    return result;
}

MapFileResult readMapFile(const std::string &path) {
    MapFileResult result;
    const std::string shown = terminalText(path);
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        result.error = shown + ": cannot open: " + std::strerror(errno);
        result.fileError = true;
        return result;
    }
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, got);
        if (text.size() > maxMapFileBytes) {
            result.error = shown + ": longer than " + std::to_string(maxMapFileBytes >> 20U) + " MiB: no map file";
            return result;
        }
    }
    if (std::ferror(file.get()) != 0) {
        result.error = shown + ": cannot read: " + std::strerror(errno);
        result.fileError = true;
        return result;
    }
    result = parseMapText(text);
    if (!result.error.empty()) {
        result.error = shown + ":" + result.error;
    }
    return result;
}

} // namespace rtuaddr::cli
