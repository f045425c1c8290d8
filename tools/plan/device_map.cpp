/*
 * Turns a device map's CSV text into sorted ranges of 0-based addresses, and such ranges back into
 * text. Reading goes record by record: the first data line must be the header, readRange resolves
 * each later line against dataAreaTable, and normalisedMap joins the collected ranges only once
 * the whole file has been read. Areas are compared by pointer, so a DataArea here has to be the
 * table's own object and not a copy. The first problem ends the reading, and the result then
 * carries an error and an empty map.
 */
#include "plan/device_map.h"
#include "ground/file_errors.h"

#include "ground/address_parts.h"
#include "ground/plain_text.h"
#include "messages/messages.h"
#include "plan/request_plan.h"
#include "taglist/record_reader.h"
#include "taglist/text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;

namespace {

std::string lowered(std::string_view text) {
    std::string result(trimBlanks(text));
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return result;
}

const DataArea *areaNamed(std::string_view name) {
    // Only the wanted name is lowered; a table name has to be lower case already to match.
    const std::string wanted = lowered(name);
    for (const DataArea *area : dataAreaTable) {
        if (area->name == wanted) {
            return area;
        }
    }
    return nullptr;
}

// The 0-based address of a driver address in the area, or the reason it is none.
std::string placeIn(const DataArea &area, const std::string &text, std::uint32_t &address) {
    // Only the area and the start of the place are used below, so a station or a bit is refused
    // here; otherwise it would be dropped without a word.
    if (const AddressParts parts = addressParts(text);
        parts.hasLink || parts.hasStation || parts.device.find('.') != std::string_view::npos) {
        return displayText(text) + ": a map's address has no station and no bit";
    }
    // The address is placed as if it were a tag of one Int16 register or one Bool, so that
    // placeTag reads the notation and its problem can be passed on.
    const TagPlace place = placeTag(plainTag(text, area.registers ? ValueType::Int16 : ValueType::Bool), 1);
    if (!place.problem.empty()) {
        return displayText(text) + ": " + place.problem;
    }
    if (place.area->data != &area) {
        // Appended piece by piece: the one-expression form trips GCC 12's -Wrestrict false
        // positive in the 32-bit Windows build.
        std::string problem = displayText(text);
        problem.append(" is one of the ").append(place.area->modbusArea).append(", not of the ").append(area.name);
        return problem;
    }
    address = place.start;
    return {};
}

// An area that is not in the table, null included, ranks after those that are, because std::find
// then gives the end.
std::size_t areaRank(const DataArea *area) {
    return static_cast<std::size_t>(std::find(dataAreaTable.begin(), dataAreaTable.end(), area) -
                                    dataAreaTable.begin());
}

// One range line of a map, "holding registers,W40001,W40100": the problem when it is none.
std::string readRange(std::string_view line, std::vector<FieldSpan> &spans, MapRange &range) {
    splitFields(line, ',', spans);
    if (spans.size() != 3) {
        return "a range is area,first,last";
    }
    const std::string areaText = fieldValue(line, spans[0]);
    const DataArea *area = areaNamed(areaText);
    if (area == nullptr) {
        std::string problem = quotedText(trimBlanks(areaText));
        return problem.append(" is no data area (coils, discrete inputs, input registers, holding registers)");
    }
    range = MapRange{.area = area};
    for (const auto &[span, address] : {
             std::pair{spans[1], &range.first},
             std::pair{spans[2], &range.last }
    }) {
        std::string problem = placeIn(*area, std::string(trimBlanks(fieldValue(line, span))), *address);
        if (!problem.empty()) {
            return problem;
        }
    }
    if (range.first > range.last) {
        return "the first address comes after the last";
    }
    return {};
}

} // namespace

bool isDeviceMapHeader(std::string_view line) {
    std::vector<FieldSpan> spans;
    splitFields(line, ',', spans);
    return spans.size() == 3 && lowered(fieldValue(line, spans[0])) == "area" &&
           lowered(fieldValue(line, spans[1])) == "first" && lowered(fieldValue(line, spans[2])) == "last";
}

DeviceMapFile readDeviceMap(const std::string &path) {
    DeviceMapFile result;
    const std::string shown = terminalText(path);
    // Cleared so that a failing fopen that sets no errno is not explained by an older error.
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        result.error = shown + ": cannot open: " + fileOpenReason(shown, errno);
        result.fileError = true;
        return result;
    }
    TextInput input(file.get());
    if (input.open() != InputVerdict::Text) {
        result.error = shown + ": not a text file";
        return result;
    }
    RecordReader reader(input);
    reader.setQuoting(Quoting::Csv, ',');
    Record record;
    std::vector<FieldSpan> spans;
    std::vector<MapRange> ranges;
    bool header = false;
    while (reader.next(record)) {
        if (record.kind != RecordKind::Data) {
            continue;
        }
        const std::string where = shown + ":" + std::to_string(record.line) + ": ";
        if (record.tooLong || record.openQuote) {
            result.error = where + "the line cannot be read as CSV";
            return result;
        }
        if (!header) {
            if (!isDeviceMapHeader(record.raw)) {
                result.error = where + "a device map begins with the header area,first,last";
                return result;
            }
            // mapHeader stays true when a later line fails, so a caller can tell a faulty map from
            // a file of another kind.
            header = true;
            result.mapHeader = true;
            continue;
        }
        MapRange range;
        if (std::string problem = readRange(record.raw, spans, range); !problem.empty()) {
            result.error = where + problem;
            return result;
        }
        ranges.push_back(range);
    }
    // The loop also ends when reading fails; without this test a file cut short would pass as a
    // smaller map.
    if (input.failed()) {
        result.error = shown + ": cannot read: " + std::strerror(input.errorNumber()); // NOLINT(concurrency-mt-unsafe)
        result.fileError = true;
        return result;
    }
    if (!header) {
        result.error = shown + ": a device map begins with the header area,first,last";
        return result;
    }
    // A file with the header alone gives an empty map and no error.
    result.map = normalisedMap(std::move(ranges));
    return result;
}

DeviceMap normalisedMap(std::vector<MapRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const MapRange &a, const MapRange &b) {
        return areaRank(a.area) != areaRank(b.area) ? areaRank(a.area) < areaRank(b.area) : a.first < b.first;
    });
    DeviceMap map;
    for (const MapRange &range : ranges) {
        // After the sort only the last joined range can meet the next one. Ranges 0-99, 50-149 and
        // 150-160 become 0-160, the + 1 joining the last two, which merely touch; a range from 162
        // would start a new entry.
        if (!map.ranges.empty() && map.ranges.back().area == range.area && range.first <= map.ranges.back().last + 1) {
            // The larger end is kept because a range may lie inside the one before: 0-99 followed
            // by 10-20 stays 0-99.
            map.ranges.back().last = std::max(map.ranges.back().last, range.last);
        } else {
            map.ranges.push_back(range);
        }
    }
    return map;
}

std::string deviceMapText(const DeviceMap &map) {
    std::string text = "area,first,last\n";
    for (const MapRange &range : map.ranges) {
        text.append(range.area->name)
            .append(",")
            .append(driverAddress(*range.area, range.first))
            .append(",")
            .append(driverAddress(*range.area, range.last))
            .append("\n");
    }
    return text;
}

// The inverse of placeIn for one address: with a referenceBase of 40001, address 99 of a register
// area gives W40100.
std::string driverAddress(const DataArea &area, std::uint32_t address) {
    std::string text(area.registers ? "W" : "B");
    text += std::to_string(area.referenceBase + address);
    return text;
}

} // namespace rtuaddr::plan
