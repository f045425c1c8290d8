// The request plan: which Modbus read requests fetch a set of tags, as plain data.  Every
// command that talks to a device (plan, read, poll) and the mbpoll lines and scan-time estimates
// take the one plan computed here, without I/O.
#pragma once

#include "ground/value_type.h"
#include "plan/engineering.h"
#include "plan/type_shape.h"
#include "plan/value_codec.h"
#include "protocol/limits.h"
#include "protocol/modbus_map.h"

#include "address/address_encoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rtuaddr::plan {

// One tag as the plan takes it.
struct PlanTag {
    std::string address; // as written; lower-case device letters are upper-cased as the driver does
    ground::ValueType type = ground::ValueType::Int16;
    std::uint32_t count = 1;             // values of the type, read one after the other
    std::string name;                    // empty when the list has no names
    std::size_t line = 0;                // line in the tag list, 0 for an address from the command line
    std::string problem;                 // found while reading the list (an unknown type): the tag is not planned
    std::uint32_t length = 0;            // characters of a string
    std::optional<ByteOrder> order;      // the tag's own byte order; empty: the one of the command
    std::optional<std::uint8_t> station; // the station of the list's station column, for an address without one
    std::uint8_t link = 0;               // the link of an address without one
    std::optional<Scaling> scaling;      // value = raw x scale + offset; empty: the raw value itself
    std::string units;                   // of the engineering value, as the list writes them ("°C")
    TagAccess access = TagAccess::Unstated;
};

struct PlanLimits {
    std::uint32_t maxRegisters = protocol::maxReadRegisters; // 1 to 125
    std::uint32_t maxBits = protocol::maxReadBits;           // 1 to 2000
    std::uint32_t maxGap = 0;                                // unused registers or bits a request may read to join two
};

// Where a tag sits on the wire.  A tag that cannot be read has a problem and no requests.
struct TagPlace {
    std::string problem; // why the tag cannot be read; empty when it can
    std::string warning; // a station no device answers on
    std::uint8_t link = 0;
    std::uint8_t station = 0;
    const protocol::ModbusArea *area = nullptr;
    std::uint32_t start = 0; // 0-based address of the first register, coil or input read
    std::uint32_t span = 0;  // registers (register areas) or coils/inputs the tag covers
    std::uint32_t bit = 0;   // first bit, for register bits
};

struct Request {
    std::uint8_t station = 0;
    std::uint8_t function = 0; // 0x01 to 0x04
    const protocol::ModbusArea *area = nullptr;
    std::uint32_t start = 0;       // 0-based protocol address
    std::uint32_t quantity = 0;    // registers or bits
    std::vector<std::size_t> tags; // indexes of the tags it serves, wholly or in part, by address
};

struct RequestPlan {
    std::vector<PlanTag> tags;
    std::vector<TagPlace> places;  // one per tag
    std::vector<Request> requests; // by station, then function, then address
};

// The tag of an address alone: its type and count, on a line of a list (0: from the command
// line), with nothing else said about it.
[[nodiscard]] PlanTag plainTag(std::string address, ground::ValueType type, std::uint32_t count = 1,
                               std::size_t line = 0);

// Where the tag sits: its station (defaultStation when the text has none), area, first address
// and span, or the reason it cannot be read (an invalid address, a span past the end of its area).
[[nodiscard]] TagPlace placeTag(const PlanTag &tag, std::uint8_t defaultStation);

// The place of a tag whose address the driver has encoded (as encodeAddress gives it).
[[nodiscard]] TagPlace placeEncoded(const PlanTag &tag, const EncodedAddress &encoded);

// The fewest requests per station and function that read every tag that has a place, each
// within the limits and never past the end of its area.  A tag longer than one request is split
// at whole values.
[[nodiscard]] RequestPlan makePlan(std::vector<PlanTag> tags, const PlanLimits &limits, std::uint8_t defaultStation);
// The same for tags already placed, one place per tag.
[[nodiscard]] RequestPlan planPlaced(std::vector<PlanTag> tags, std::vector<TagPlace> places, const PlanLimits &limits);

// The reference number of a protocol address in the request's area: 40001 for holding register 0.
[[nodiscard]] std::uint32_t referenceOf(const Request &request, std::uint32_t address);

// True when the request reads registers (0x03, 0x04), false for coils and inputs.
[[nodiscard]] bool readsRegisters(const Request &request);

} // namespace rtuaddr::plan
