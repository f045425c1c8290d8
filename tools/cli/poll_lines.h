// poll's lines side by side: each line of the run polled in a loop of its own (one thread a line,
// so that a line whose devices time out never stretches another's cycle), with its own counts
// per request, writing its changes to the output that the lines share.
#pragma once

#include "cli/device_values.h"
#include "cli/poll_feeds.h"
#include "cli/poll_output.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rtuaddr::cli {

// How poll shows what it reads, the same for every line.
struct PollView {
    bool json = false;
    bool terminal = false; // the whole table, redrawn, instead of lines
    bool stations = false; // the list reads more than one station: a station column
    bool links = false;    // the run names links: a link column and member
    std::string intervalText;
    std::uint32_t intervalMillis = 1000;
    std::uint64_t polls = 0; // 0: until Ctrl-C
};

// A failure, told apart from another kind: the fault and the exception code, not libmodbus's words,
// which change while a lost line stays lost ("Input/output error", then "the line is not open").
struct FailureKind {
    ground::LinkFault fault;
    std::uint8_t exception;
    bool operator==(const FailureKind &) const = default;
};

// What one line's loop counts.
struct LineCounts {
    std::uint64_t done = 0; // polls of the line; its own thread alone writes it, under the lock
    std::vector<std::uint64_t> good;
    std::vector<std::uint64_t> failed;
    std::vector<std::optional<FailureKind>> failing;
};

class PollRun {
public:
    // feeds gets every poll of every line (--publish and --metrics).
    PollRun(const Io &io, PlannedLink &planned, PollView view, PollLog &log, plan::ByteOrder order, PollFeeds &feeds);

    // Polls every line side by side until each has polled view.polls times or Ctrl-C; false when
    // the log could not be written (the lines stop then).
    [[nodiscard]] bool run();

    // The summary (the polls and each request's good and failed counts); exit status 0 when
    // every poll of every request was good.
    [[nodiscard]] int summary();

private:
    void pollLine(std::size_t index);
    // One poll's output of a line, under the lock; false when the log failed.
    bool report(std::size_t index, const plan::SplitScan &scan, const std::vector<plan::TagReading> &readings,
                platform::SampleTime scanStart);
    void reportRequests(std::size_t index, const plan::SplitScan &scan);
    void reportSplit(std::size_t index, const plan::SplitScan &scan);
    void reportTags(std::size_t index, const std::vector<plan::TagReading> &readings);
    void drawTable();
    [[nodiscard]] std::string requestName(std::size_t line, std::size_t index) const;
    [[nodiscard]] std::string describeRequest(const DeviceLine &line, std::size_t index,
                                              const plan::Request &request) const;
    [[nodiscard]] std::string label(std::size_t line, std::size_t tag) const;

    const Io &io_;
    PlannedLink &planned_;
    PollView view_;
    PollLog &log_;
    PollFeeds &feeds_;
    plan::ByteOrder order_;
    std::mutex mutex_; // the output and everything below
    std::vector<LineCounts> counts_;
    std::vector<plan::TagReading> readings_;                   // each tag's last reading, of the whole run
    std::vector<std::string> lastValue_;                       // each tag's text, of the whole run
    std::vector<std::optional<plan::TagReading>> lastReading_; // what lastValue was made from
    std::vector<std::string> notes_;                           // the splits, shown under a terminal's title
    std::deque<std::string> recent_;                           // the last changes, for a terminal
    bool logFailed_ = false;
};

} // namespace rtuaddr::cli
