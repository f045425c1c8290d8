#include "plan/request_plan.h"

#include "messages/messages.h"

#include "address/address_encoding.h"
#include "catalogue/device_ranges.h"

#include <algorithm>
#include <tuple>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;

namespace {

constexpr std::uint32_t bitsPerRegister = 16;

// lint warns about the same stations in the same words.
std::string stationWarning(std::uint32_t station) {
    return reservedStationWarning(station).value_or(std::string());
}

// The last 0-based address of the area of a device-range row.
std::uint32_t lastAddressOf(const DeviceRange &row, const ModbusArea &area, bool numberedByBit) {
    return (numberedByBit ? row.bitMax : row.wordMax) - area.referenceBase;
}

// One contiguous piece of a tag that one request must hold whole.
struct Piece {
    std::size_t tag;
    std::uint8_t station;
    std::uint8_t function;
    std::uint32_t start;
    std::uint32_t span;
};

} // namespace

PlanTag plainTag(std::string address, ValueType type, std::uint32_t count, std::size_t line) {
    return PlanTag{.address = std::move(address),
                   .type = type,
                   .count = count,
                   .name = {},
                   .line = line,
                   .problem = {},
                   .length = 0,
                   .order = std::nullopt,
                   .station = std::nullopt,
                   .link = 0,
                   .scaling = std::nullopt,
                   .units = {},
                   .access = TagAccess::Unstated};
}

TagPlace placeTag(const PlanTag &tag, std::uint8_t defaultStation) {
    TagPlace place;
    if (!tag.problem.empty()) {
        place.problem = tag.problem;
        return place;
    }
    if (tag.type == ValueType::String && tag.length == 0) {
        place.problem = std::string(stringLengthProblem);
        return place;
    }
    // A string is a run of single registers to the driver: string[20] is 10 of them.
    const DriverItems items = driverItems(tag.type, tag.length, tag.count);
    const auto itemCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(items.items, 0xFFFF'FFFFU));
    std::string copy = tag.address;
    const EncodedAddress encoded =
        encodeAddress(copy, tag.link, tag.station.value_or(defaultStation), items.dataType, itemCount);
    if (encoded.reason != Reason::None) {
        place.problem = explainEncode(tag.address, items.dataType, itemCount, encoded).message;
        return place;
    }
    return placeEncoded(tag, encoded);
}

TagPlace placeEncoded(const PlanTag &tag, const EncodedAddress &encoded) {
    TagPlace place;
    const ValueTypeInfo &info = valueTypeInfo(tag.type);
    const bool isWord = info.dataType != 0;
    const std::size_t rowIndex = encoded.range.rowIndex;
    const DeviceRange &row = rangeTable(isWord)[rowIndex];
    // The protocol address and bit; what the items span is worked out below.
    const ModbusMapping mapping = modbusMapping(isWord, rowIndex, encoded.range.wordPart, encoded.range.bitPart, 1);
    const ModbusArea *area = mapping.area;
    if (area == nullptr) {
        place.problem = "the address names no Modbus data area";
        return place;
    }
    place.link = encoded.bytes[0];
    place.station = encoded.bytes[1];
    place.warning = stationWarning(place.station);
    place.area = area;
    const bool numberedByBit = !isWord && !area->registerBit;
    place.start = mapping.protocolAddress;
    std::uint64_t span = 0;
    if (area->registerBit) {
        place.bit = mapping.bit;
        // Bits carry into the next register: 40001.15 and two more bits touch 40001 and 40002.
        span = tag.count == 0 ? 0 : (std::uint64_t{place.bit} + tag.count - 1) / bitsPerRegister + 1;
    } else {
        span = std::uint64_t{tag.count} * std::max<std::uint32_t>(valueRegisters(tag.type, tag.length), 1);
    }
    const std::uint64_t last = lastAddressOf(row, *area, numberedByBit);
    if (span > 0 && place.start + span - 1 > last) {
        const std::uint64_t endReference = area->referenceBase + place.start + span - 1;
        const std::uint64_t lastReference = area->referenceBase + last;
        std::string what = numberedByBit ? std::to_string(tag.count) + " " + std::string(area->modbusArea)
                                         : std::to_string(span) + " registers";
        if (area->registerBit) {
            what = std::to_string(tag.count) + " bits";
        }
        place.problem = "with " + what + " the read would end at " + std::to_string(endReference) + ", past the last " +
                        std::string(area->itemName) + " (" + std::to_string(lastReference) + ")";
        return place;
    }
    place.span = static_cast<std::uint32_t>(span);
    return place;
}

RequestPlan makePlan(std::vector<PlanTag> tags, const PlanLimits &limits, std::uint8_t defaultStation) {
    std::vector<TagPlace> places;
    places.reserve(tags.size());
    for (const PlanTag &tag : tags) {
        places.push_back(placeTag(tag, defaultStation));
    }
    return planPlaced(std::move(tags), std::move(places), limits);
}

RequestPlan planPlaced(std::vector<PlanTag> tags, std::vector<TagPlace> places, const PlanLimits &limits) {
    RequestPlan plan;
    plan.tags = std::move(tags);
    plan.places = std::move(places); // one a tag, in the tags' order: judged where they lie
    std::vector<Piece> pieces;
    pieces.reserve(plan.tags.size());
    for (std::size_t i = 0; i < plan.tags.size(); ++i) {
        TagPlace &place = plan.places[i];
        if (place.problem.empty() && place.span > 0) {
            const bool registers = place.area->data->registers;
            const std::uint32_t limit = registers ? limits.maxRegisters : limits.maxBits;
            // A tag longer than one request is cut between whole values, so that no value is
            // read half in one request and half in the next.
            const PlanTag &tag = plan.tags[i];
            const std::uint32_t unit =
                place.area->registerBit ? 1 : std::max<std::uint32_t>(valueRegisters(tag.type, tag.length), 1);
            if (unit > limit) {
                // One value in two requests could change between them: the tag is not read.
                place.problem = "a " + std::string(valueTypeInfo(plan.tags[i].type).name) + " takes " +
                                std::to_string(unit) + " registers, more than the " + std::to_string(limit) +
                                " a request may read (--max-registers)";
                continue;
            }
            const std::uint32_t chunk = (limit / unit) * unit;
            for (std::uint32_t offset = 0; offset < place.span; offset += chunk) {
                pieces.push_back({.tag = i,
                                  .station = place.station,
                                  .function = place.area->readFunction,
                                  .start = place.start + offset,
                                  .span = std::min(chunk, place.span - offset)});
            }
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) {
        return std::tie(a.station, a.function, a.start, a.span) < std::tie(b.station, b.function, b.start, b.span);
    });
    for (const Piece &piece : pieces) {
        const std::uint64_t end = std::uint64_t{piece.start} + piece.span;
        if (!plan.requests.empty()) {
            Request &last = plan.requests.back();
            const std::uint64_t lastEnd = std::uint64_t{last.start} + last.quantity;
            const bool registers = readsRegisters(last);
            const std::uint32_t limit = registers ? limits.maxRegisters : limits.maxBits;
            const std::uint64_t joinedEnd = std::max(lastEnd, end);
            if (last.station == piece.station && last.function == piece.function &&
                piece.start <= lastEnd + limits.maxGap && joinedEnd - last.start <= limit) {
                last.quantity = static_cast<std::uint32_t>(joinedEnd - last.start);
                if (std::find(last.tags.begin(), last.tags.end(), piece.tag) == last.tags.end()) {
                    last.tags.push_back(piece.tag);
                }
                continue;
            }
        }
        plan.requests.push_back({.station = piece.station,
                                 .function = piece.function,
                                 .area = plan.places[piece.tag].area,
                                 .start = piece.start,
                                 .quantity = piece.span,
                                 .tags = {piece.tag}});
    }
    return plan;
}

std::uint32_t referenceOf(const Request &request, std::uint32_t address) {
    return request.area->referenceBase + address;
}

bool readsRegisters(const Request &request) {
    return request.function == function::readHoldingRegisters || request.function == function::readInputRegisters;
}

} // namespace rtuaddr::plan
