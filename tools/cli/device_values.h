// What read and poll make of a scan: the plan of their tags and the link it goes over, each
// request's answer or error, and each tag's values taken from the answers of the requests that
// serve it.
#pragma once

#include "cli/device_options.h"
#include "link/monitor_platform.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

struct RequestResult {
    LinkError error;
    std::vector<std::uint16_t> registers;
    std::vector<std::uint8_t> bits;
    SampleTime at; // when the answer came, or the request failed
};

struct TagReading {
    bool ok = false;
    std::vector<std::string> values; // decoded, count of them
    std::string error;               // why the tag was not read
    std::vector<std::uint16_t> raw;  // the registers (or bits, 0 or 1) the values were taken from
    SampleTime at;                   // when the last of its answers came
};

// The plan of the tags that read or poll names and the link it goes over.  When the tag list
// cannot be used or the link cannot be opened, status holds the exit status and the reason is
// written: one JSON object with --json, else a line on standard error.
struct PlannedLink {
    RequestPlan plan;
    OpenedLink opened;
    std::optional<int> status;
};
[[nodiscard]] PlannedLink planAndOpen(std::string_view command, const Arguments &arguments,
                                      const DeviceSettings &settings, const Io &io);

// Sends every request of the plan once over the link.
[[nodiscard]] std::vector<RequestResult> scanOnce(LinkContext &link, const RequestPlan &plan);

// A tag's values as the table and poll's lines show them, separated by blanks: a string quoted,
// so that its blanks and its end are seen.
[[nodiscard]] std::string shownValues(const PlanTag &tag, const std::vector<std::string> &values);

// A tag's values as a JSON array: numbers as written, NaN and infinities as null, strings as
// JSON strings.
[[nodiscard]] std::string jsonValues(const PlanTag &tag, const std::vector<std::string> &values);

// The values of every tag from the results of one scan.
[[nodiscard]] std::vector<TagReading> tagReadings(const RequestPlan &plan, const std::vector<RequestResult> &results,
                                                  const LinkTarget &target, ByteOrder order);

} // namespace rtuaddr::cli
