// A read request that the device refuses because an address in it is absent, split until only the
// absent tags fail: drivers of OPC servers and GUI pollers read such a block again tag by tag and
// mark only the tag that is not there.  The split is plain data, made here without I/O.
#pragma once

#include "ground/link_types.h"
#include "plan/request_plan.h"
#include "plan/tag_values.h"

#include <array>
#include <functional>
#include <optional>

namespace rtuaddr::plan {

// Whether the answer to a read says an address of it is absent: exception 02, or 03, which some
// devices answer for a range they do not hold.
[[nodiscard]] bool refusesAddresses(const ground::LinkError &error);

// The two requests that read the tags of request in halves (the first half of its tags, then the
// others, in its order by address), each over its own tags' span within the request; empty when
// the request serves one tag, so that nothing is left to split.
[[nodiscard]] std::optional<std::array<Request, 2>> splitRequest(const RequestPlan &plan, const Request &request);

// One scan of a plan, each request read with read, in which a read refused because an address of
// it is absent is split and its halves read at once, until the refused tags are alone; the halves
// that answer and touch are one request again.  The plan keeps the split for the scans to come.
// results[r] answers plan.requests[r] as it is after the scan, parents[r] is the index of the
// request it was split from (or itself) before it, and split tells each request that was split:
// its index and itself before, and the device's refusal.
struct SplitNote {
    std::size_t request = 0;
    Request before;
    ground::LinkError refusal;
};
struct SplitScan {
    std::vector<RequestResult> results;
    std::vector<std::size_t> parents;
    std::vector<SplitNote> split;
};
[[nodiscard]] SplitScan readSplitting(RequestPlan &plan, const std::function<RequestResult(const Request &)> &read);

} // namespace rtuaddr::plan
