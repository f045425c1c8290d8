// What read and poll do to scan: the plan of their tags and the link it goes over, and each
// request sent once; the tags' values from the answers are plan/tag_values.h's.
#pragma once

#include "cli/device_options.h"
#include "messages/json.h"
#include "plan/request_split.h"
#include "plan/tag_values.h"
#include "platform/monitor_platform.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

// One line of a run: the link it serves, where it talks, the plan of its link's tags and, once
// opened, the link itself.  --port and --tcp make the one line of a run; --line one a link.
struct DeviceLine {
    std::uint8_t link = 0;
    ground::LinkTarget target;
    plan::RequestPlan plan;        // the tags of its link only
    std::vector<std::size_t> tags; // each tag of its plan as an index into the run's tags
    link::Link opened;
};

// The tags of the run and the lines they go over.  When the tag list cannot be used or a line
// cannot be opened, status holds the exit status and the reason is written: one JSON object
// with --json, else a line on standard error.
struct PlannedLink {
    plan::RequestPlan whole; // every tag with its place, in the order given (its requests are the lines')
    std::vector<DeviceLine> lines;
    bool links = false; // the run names links: a tag's link is shown beside its station
    std::optional<int> status;
};
[[nodiscard]] PlannedLink planAndOpen(std::string_view command, const Arguments &arguments,
                                      const DeviceSettings &settings, const Io &io);

// Sends every request of the plan once over the link.
[[nodiscard]] std::vector<plan::RequestResult> scanOnce(link::LinkContext &link, const plan::RequestPlan &plan);

// One scan of a line's plan, its refused requests split (plan/request_split.h's readSplitting).
[[nodiscard]] plan::SplitScan scanSplitting(link::LinkContext &link, plan::RequestPlan &plan);

// "40099 to 40100, 40101": the references the requests of a split read, for the note that says so.
[[nodiscard]] std::string splitText(const plan::RequestPlan &plan, const plan::SplitScan &scan, std::size_t parent);

// work(0) to work(count - 1) side by side: the first on the calling thread, each other on a
// thread of its own, all ended before it returns.
void sideBySide(std::size_t count, const std::function<void(std::size_t)> &work);

// Every line scanned once, side by side (a thread for each line beyond the first, so that a
// slow line does not hold up another), with its refused requests split; the run's readings of
// every tag, in the order of the whole plan.  late gets, for each request that read well after a
// late answer to an earlier one was discarded, what the late answer says about the timeout.
[[nodiscard]] std::vector<plan::TagReading> readLines(PlannedLink &planned, plan::ByteOrder order,
                                                      std::vector<std::string> &late);

// The station a tag is read from, as its place says.
[[nodiscard]] inline std::uint8_t stationOf(const plan::RequestPlan &plan, std::size_t tag) {
    return plan.places[tag].station;
}

// Whether the plan's tags are read from more than one station (a station column is shown then).
[[nodiscard]] bool severalStations(const plan::RequestPlan &plan);

// The address with the station written in it, unless it is already: 2@W40001, 1#2@W40001.
[[nodiscard]] std::string withStation(const std::string &address, std::uint8_t station);

// "2@W40001": the address with the station it is read from, where no station column shows it
// and the address does not carry it already (station 1, the default, stays unwritten).
[[nodiscard]] std::string stationAddress(const plan::RequestPlan &plan, std::size_t tag, bool stationColumn);

// A field of read's --csv and of poll's log: as it is, or quoted with its quotes doubled when it
// holds the delimiter (a comma, or the log's --log-delimiter), a quote or a line end.
[[nodiscard]] std::string csvField(std::string_view text, char delimiter = ',');

// A tag's values as the table and poll's lines show them, separated by blanks: a string quoted,
// so that its blanks and its end are seen; the tag's units after them ("25 °C").
[[nodiscard]] std::string shownValues(const plan::PlanTag &tag, const std::vector<std::string> &values);

// A tag's values as a JSON array: numbers as written, NaN and infinities as null, strings as
// JSON strings.
[[nodiscard]] std::string jsonValues(const plan::PlanTag &tag, const std::vector<std::string> &values);

// One tag's reading as read --json writes it, and poll --publish as each sample's payload:
// address, name, its link (with link) and station (from place, for a tag that has one), type,
// ok and quality ("good" or "bad"), the list's line, value (the one value, an array's values, or
// null when the reading failed), values (always an array) and units or the error, raw (the
// registers or bits, when given) and the time of the answer.
[[nodiscard]] messages::JsonObject readingJson(const plan::PlanTag &tag, const plan::TagReading &reading,
                                               const plan::TagPlace &place, bool link,
                                               const std::vector<std::string> *raw = nullptr);

} // namespace rtuaddr::cli
