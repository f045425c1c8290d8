// What a map scan prints and drafts: the bound it announces, each range of the data areas with
// its state, the requests it took, and the draft tag list of what it found.
#pragma once

#include "cli/commands.h"
#include "ground/link_types.h"
#include "plan/map_search.h"
#include "protocol/modbus_map.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace rtuaddr::cli {

// The data area a read function reads (never a register bit's).
[[nodiscard]] const protocol::ModbusArea &areaOf(std::uint8_t function);
// The driver's text of an address: "W40001", "B10001".
[[nodiscard]] std::string itemText(std::uint8_t function, std::uint32_t address);

// What the map's report names besides the search's result.
struct MapShown {
    const ground::LinkTarget &target;
    std::uint8_t station;
    std::size_t maxRequests;
    double micros; // the search's time
};

// The search's bound, said before it starts: the requests at most and, when nothing answers, the
// time they take (shown.micros).
void announceBound(const Io &io, bool json, const MapShown &shown, const std::string &what);
// The map: every range of each area and its state, and the requests, as one JSON object or as text.
void writeMapResult(const Io &io, bool json, const plan::MapSearchResult &result, const MapShown &shown);
// The draft tag list: one row per present register, coil or input, named by station and address,
// an INT or BOOL with the value read.  With guess, two neighbouring registers that read as a
// plausible float in exactly one byte order are drafted as one REAL in that order, the row
// marked as a guess in its comment, for a person to confirm.
[[nodiscard]] std::string draftTagList(const plan::MapSearchResult &result, std::uint8_t station, bool guess);

} // namespace rtuaddr::cli
