// The end of a poll: each line's polls and each request's good and failed counts, the feeds'
// last word (what was sent to the broker), and the exit status they make.
#include "cli/poll_lines.h"

#include "platform/platform.h"

namespace rtuaddr::cli {

using namespace rtuaddr::messages;
using namespace rtuaddr::plan;
using namespace rtuaddr::platform;

int PollRun::summary() {
    const bool several = planned_.lines.size() > 1;
    bool allGood = true;
    JsonArray counts;
    for (std::size_t l = 0; l < planned_.lines.size(); ++l) {
        const DeviceLine &line = planned_.lines[l];
        const std::uint64_t done = counts_[l].done;
        const std::string count = std::to_string(done) + (done == 1 ? " poll" : " polls");
        if (!view_.json && several) {
            writeLine(io_.out, (l == 0 ? "summary: line " : "  line ") + std::to_string(line.link) + " (" +
                                   describeTarget(line.target) + "): " + count +
                                   (interrupted() && l == 0 ? " (interrupted)" : ""));
        } else if (!view_.json) {
            writeLine(io_.out, "summary: " + count + (interrupted() ? " (interrupted)" : ""));
        }
        for (std::size_t r = 0; r < line.plan.requests.size(); ++r) {
            const Request &request = line.plan.requests[r];
            if (view_.json) {
                JsonObject object;
                if (view_.links) {
                    object.number("link", line.link).number("polls", static_cast<std::int64_t>(done));
                }
                object.number("request", static_cast<std::int64_t>(r + 1))
                    .number("station", request.station)
                    .number("function", request.function)
                    .number("firstReference", referenceOf(request, request.start))
                    .number("lastReference", referenceOf(request, request.start + request.quantity - 1))
                    .number("good", static_cast<std::int64_t>(counts_[l].good[r]))
                    .number("failed", static_cast<std::int64_t>(counts_[l].failed[r]));
                counts.raw(object.finish());
            } else {
                writeLine(io_.out, (several ? "    " : "  ") + requestName(l, r) + ": " +
                                       std::to_string(counts_[l].good[r]) + " good, " +
                                       std::to_string(counts_[l].failed[r]) + " failed");
            }
            allGood = allGood && counts_[l].failed[r] == 0;
        }
    }
    for (const TagPlace &place : planned_.whole.places) {
        allGood = allGood && place.problem.empty();
    }
    JsonObject summary;
    summary.boolean("summary", true);
    if (!several) {
        summary.number("polls", static_cast<std::int64_t>(counts_.empty() ? 0 : counts_[0].done));
    }
    summary.boolean("interrupted", interrupted()).raw("requests", counts.finish());
    // Every sample sent, or a failed exit: a sample lost is never a good poll.
    allGood = feeds_.finish(io_, view_.json, summary) && allGood;
    if (view_.json) {
        writeLine(io_.out, summary.finish());
    }
    std::fflush(io_.out);
    return allGood ? exitAccepted : exitRejected;
}

} // namespace rtuaddr::cli
