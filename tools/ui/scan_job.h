// A scan of the line, run by the scan command on a thread of its own: the pages that watch it get
// each line it prints (a device found, the map's ranges, the summary) as it comes, and its end.
#pragma once

#include "ui/ui_calls.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rtuaddr::ui {

struct ScanProgress {
    std::vector<std::string> lines; // the lines after the ones seen
    std::size_t seen = 0;           // lines seen in all, these included
    bool done = false;
    int status = 0;
    std::string errors;
    std::uint64_t run = 0; // which scan: a page that watched an earlier one starts again
};

class ScanJob {
public:
    ScanJob() = default;
    ScanJob(const ScanJob &) = delete;
    ScanJob &operator=(const ScanJob &) = delete;
    ~ScanJob();

    // Starts the scan unless one runs; false when one does.
    bool start(const UiCalls &calls, CommandCall call);
    // Asks the running scan to stop, as Ctrl-C stops the scan command: it ends at its next try
    // with its summary; false when none runs.
    bool cancel();
    // Waits up to waitMillis for lines after the first seen of scan run, or its end; empty when
    // nothing came.
    [[nodiscard]] std::optional<ScanProgress> next(std::uint64_t run, std::size_t seen, std::uint32_t waitMillis);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread worker_;
    bool running_ = false;
    std::atomic<bool> cancelled_{false};
    std::uint64_t run_ = 0;
    std::vector<std::string> lines_;
    bool done_ = false;
    int status_ = 0;
    std::string errors_;
};

} // namespace rtuaddr::ui
