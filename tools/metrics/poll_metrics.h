// poll's counts and last values in Prometheus's text format (version 0.0.4): each tag's value,
// each request's good and failed polls and its time on the link as a histogram, and the poll
// interval, for every line of the run (each series labelled with its link and station, so two
// lines' W40001 are two series).  Plain data: the lines' threads take turns under the caller's
// lock.
#pragma once

#include "plan/request_plan.h"
#include "plan/tag_values.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::metrics {

// The upper bounds of rtuaddr_request_seconds's buckets, in seconds: from a fast Modbus TCP
// answer to a serial request that waits out a long timeout with retries.
inline constexpr std::array<double, 13> requestSecondsBuckets{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                              0.25,  0.5,    1,     2.5,  5,     10};

// What the publisher reports, shown beside the poll's own figures; absent without --publish.
struct PublishFigures {
    bool connected = false;
    std::uint64_t waiting = 0;
    std::uint64_t sent = 0;
    std::uint64_t lost = 0;
};

class PollMetrics {
public:
    // One plan a line of the run, each kept as it was planned (its requests never split) and
    // outliving this.
    PollMetrics(const std::vector<const plan::RequestPlan *> &plans, double intervalSeconds);

    // One poll of a line (an index into the plans): the results of its plan's requests, sent one
    // after the other from scanStart, and the tags' readings made from them.
    void record(std::size_t line, const std::vector<plan::RequestResult> &results,
                std::chrono::system_clock::time_point scanStart, const std::vector<plan::TagReading> &readings);
    void recordPublish(const PublishFigures &figures) {
        publish_ = figures;
        publishing_ = true;
    }
    // Every metric as Prometheus's text.  A tag whose last reading failed, or that holds text, has
    // no value.
    [[nodiscard]] std::string text() const;

private:
    struct RequestFigures {
        std::uint64_t good = 0;
        std::uint64_t failed = 0;
        std::array<std::uint64_t, requestSecondsBuckets.size()> buckets{}; // each counted once, in its own
        double seconds = 0;                                                // the sum of the times
    };
    struct LineFigures {
        const plan::RequestPlan *plan = nullptr;
        std::vector<RequestFigures> requests;
        std::vector<plan::TagReading> readings; // the last poll's
    };
    void valueSeries(std::string &out) const;
    void requestSeries(std::string &out) const;
    double interval_;
    std::vector<LineFigures> lines_;
    PublishFigures publish_;
    bool publishing_ = false;
};

// A label's value as Prometheus's text writes it: backslash, quote and line feed escaped, and
// each byte that is not valid UTF-8 as U+FFFD.
[[nodiscard]] std::string labelValue(std::string_view text);

// A value as a sample of Prometheus's text: a number as written, 1 and 0 for a bit, NaN, +Inf and
// -Inf; empty for a text that is no number (a string tag).
[[nodiscard]] std::string sampleValue(std::string_view text);

} // namespace rtuaddr::metrics
