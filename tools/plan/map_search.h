// The search for a device's map: which addresses of each data area a station answers.  Each
// area is read in the largest requests the limits allow; a request the device refuses with
// exception 02 (or, from devices that answer holes so, with a timeout or exception 04) is split
// in halves until every present range has its exact edges.  The search does no I/O of its own:
// it asks a reader, so that it runs against a device or a table alike.
#pragma once

#include "plan/device_map.h"
#include "protocol/limits.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rtuaddr::plan {

// What one read request brought back.
enum class ReadOutcome : std::uint8_t {
    Data,      // the values, one a register, coil or input
    Exception, // the device answered with an exception code
    Timeout,   // no answer within the wait
    BadAnswer, // an answer that is no valid response (a wrong CRC)
    LineLost,  // the line or connection went away: the search ends
};

struct ReadReply {
    ReadOutcome outcome = ReadOutcome::Data;
    std::uint8_t exception = 0;
    std::vector<std::uint16_t> values; // for Data: quantity values (0 or 1 for bits)
    std::string detail;                // the link's words, for LineLost
};

// Reads quantity items of the data area of function (0x01 to 0x04) from protocol address start.
using AreaReader = std::function<ReadReply(std::uint8_t function, std::uint32_t start, std::uint32_t quantity)>;

// What the search knows of a span of addresses.
enum class SpanState : std::uint8_t {
    Present,     // read whole
    Absent,      // exception 02 (illegal data address) for the address alone
    Silent,      // no answer for the address alone: a device that answers holes with a timeout
    Failed,      // exception 04 (server device failure) for the address alone
    Refused,     // the device refuses the whole area (another exception, such as 01)
    BadAnswer,   // answers that were no valid response: not known
    NotSearched, // the search stopped first (--max-requests, a lost line)
};

struct MapSpan {
    std::uint8_t function = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    SpanState state = SpanState::Present;
    std::uint8_t exception = 0;        // for Refused, and for Absent/Failed the code seen
    std::vector<std::uint16_t> values; // for Present: the values read, first to last
};

// One data area to search: its read function and the 0-based addresses from first to last.
struct AreaSpan {
    std::uint8_t function;
    std::uint32_t first;
    std::uint32_t last;
};

// The data areas a map scan can search, with every address the driver names in them.
[[nodiscard]] std::vector<AreaSpan> driverAreaSpans();

struct SearchLimits {
    std::uint32_t maxRegisters = protocol::maxReadRegisters;
    std::uint32_t maxBits = protocol::maxReadBits;
    std::size_t maxRequests = 10'000;
};

struct SearchProgress {
    std::size_t requests;    // sent so far
    std::size_t maxRequests; // the bound
    std::uint8_t function;   // the area being searched
};

struct MapSearchResult {
    std::vector<MapSpan> spans; // by area in the order searched, then address; neighbours of one state joined
    std::size_t requests = 0;
    std::size_t timeouts = 0;
    std::size_t exceptions = 0;
    std::string lineLost; // the link's words when the line went away
};

// Searches the areas in the order given.  First every area is read in whole requests; then the
// requests that failed are split, the first failed one of each area before the second of any,
// as long as the bound allows.
[[nodiscard]] MapSearchResult searchMap(const std::vector<AreaSpan> &areas, const AreaReader &reader,
                                        const SearchLimits &limits,
                                        const std::function<void(const SearchProgress &)> &progress = {});

// The present ranges of a search as a device map.
[[nodiscard]] DeviceMap mapOfSearch(const MapSearchResult &result);

} // namespace rtuaddr::plan
