// What read and poll make of a scan: each request's answer or error, and each tag's values taken
// from the answers of the requests that serve it.
#pragma once

#include "cli/device_options.h"

#include <string>
#include <vector>

namespace rtuaddr::cli {

struct RequestResult {
    LinkError error;
    std::vector<std::uint16_t> registers;
    std::vector<std::uint8_t> bits;
};

struct TagReading {
    bool ok = false;
    std::vector<std::string> values; // decoded, count of them
    std::string error;               // why the tag was not read
};

// Sends every request of the plan once over the link.
[[nodiscard]] std::vector<RequestResult> scanOnce(LinkContext &link, const RequestPlan &plan);

// The values of every tag from the results of one scan.
[[nodiscard]] std::vector<TagReading> tagReadings(const RequestPlan &plan, const std::vector<RequestResult> &results,
                                                  const LinkTarget &target, WordOrder order);

} // namespace rtuaddr::cli
