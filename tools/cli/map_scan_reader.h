// The map scan's reads of one station, held to the scan's word: none starts past the time the
// scan announced, and a station whose first requests all time out, and then the first item of
// each area too, is taken for absent, so that a scan of nobody does not spend its whole bound.
#pragma once

#include "link/modbus_link.h"
#include "plan/map_search.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rtuaddr::cli {

// What the reader says when Ctrl-C ends the search.
inline constexpr std::string_view interruptedWords = "interrupted";

// Requests that time out, one after another, before the station has answered any: it may not be there.
inline constexpr std::size_t silentStartRequests = 3;

class StationReader {
public:
    StationReader(link::LinkContext &link, std::uint8_t station, std::span<const plan::AreaSpan> areas,
                  double boundMicros);

    // One read of the search, or the end of the search (a lost line's reply, with its words).
    [[nodiscard]] plan::ReadReply read(std::uint8_t function, std::uint32_t start, std::uint32_t quantity);
    // The station answered nothing: its first requests and the first item of each area timed out.
    [[nodiscard]] bool silent() const { return silent_; }

private:
    [[nodiscard]] plan::ReadReply readOnce(std::uint8_t function, std::uint32_t start, std::uint32_t quantity);
    [[nodiscard]] bool answersAnything();

    link::LinkContext &link_;
    std::uint8_t station_;
    std::span<const plan::AreaSpan> areas_;
    double boundMicros_;
    std::chrono::steady_clock::time_point due_;
    bool answered_ = false;
    bool silent_ = false;
    std::size_t silentRequests_ = 0;
};

} // namespace rtuaddr::cli
