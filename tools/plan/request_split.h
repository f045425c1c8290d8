// A read request that the device refuses because an address in it is absent, split until only the
// absent tags fail: drivers of OPC servers and GUI pollers read such a block again tag by tag and
// mark only the tag that is not there.  The split is plain data, made here without I/O.
#pragma once

#include "ground/link_types.h"
#include "plan/request_plan.h"

#include <array>
#include <optional>

namespace rtuaddr::cli {

// Whether the answer to a read says an address of it is absent: exception 02, or 03, which some
// devices answer for a range they do not hold.
[[nodiscard]] bool refusesAddresses(const LinkError &error);

// The two requests that read the tags of request in halves (the first half of its tags, then the
// others, in its order by address), each over its own tags' span within the request; empty when
// the request serves one tag, so that nothing is left to split.
[[nodiscard]] std::optional<std::array<Request, 2>> splitRequest(const RequestPlan &plan, const Request &request);

} // namespace rtuaddr::cli
