// What read and poll do to scan: the plan of their tags and the link it goes over, and each
// request sent once; the tags' values from the answers are plan/tag_values.h's.
#pragma once

#include "cli/device_options.h"
#include "messages/json.h"
#include "plan/tag_values.h"
#include "platform/monitor_platform.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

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

// A field of read's --csv and of poll's log: as it is, or quoted with its quotes doubled when it
// holds a comma, a quote or a line end.
[[nodiscard]] std::string csvField(std::string_view text);

// A tag's values as the table and poll's lines show them, separated by blanks: a string quoted,
// so that its blanks and its end are seen; the tag's units after them ("25 °C").
[[nodiscard]] std::string shownValues(const PlanTag &tag, const std::vector<std::string> &values);

// A tag's values as a JSON array: numbers as written, NaN and infinities as null, strings as
// JSON strings.
[[nodiscard]] std::string jsonValues(const PlanTag &tag, const std::vector<std::string> &values);

// One tag's reading as read --json writes it, and poll --publish as each sample's payload:
// address, name, type, ok, the list's line, its values or its error, raw (the registers or bits,
// when given) and the time of the answer.
[[nodiscard]] JsonObject readingJson(const PlanTag &tag, const TagReading &reading,
                                     const std::vector<std::string> *raw = nullptr);

} // namespace rtuaddr::cli
