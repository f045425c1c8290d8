/*
 * Runs one scan at a time on a worker thread and shares its lines and outcome, under one mutex,
 * with whoever watches. start clears the last result and numbers the new run, the worker adds
 * lines and finally the outcome, and next copies out what a watcher lacks. Nothing is consumed, so
 * a finished scan stays readable until the next start.
 */
#include "ui/scan_job.h"

#include "platform/platform.h"

#include <chrono>

namespace rtuaddr::ui {

ScanJob::~ScanJob() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool ScanJob::start(const UiCalls &calls, CommandCall call) {
    std::unique_lock lock(mutex_);
    if (running_) {
        return false;
    }
    // A finished worker stays joinable until joined, and assigning a new thread over a joinable
    // one would terminate the program.
    if (worker_.joinable()) {
        lock.unlock();
        worker_.join();
        lock.lock();
    }
    running_ = true;
    ++run_;
    lines_.clear();
    done_ = false;
    status_ = 0;
    errors_.clear();
    cancelled_ = false;
    // The thread holds calls by reference, so calls must outlive the scan; call itself is moved
    // in.
    worker_ = std::thread([this, &calls, call = std::move(call)] {
        platform::setThreadStop(&cancelled_);
        std::string errors;
        const int status = calls.runStreamed(
            call,
            [this](std::string_view line) {
                {
                    std::lock_guard guard(mutex_);
                    lines_.emplace_back(line);
                }
                changed_.notify_all();
            },
            errors);
        {
            std::lock_guard guard(mutex_);
            status_ = status;
            errors_ = std::move(errors);
            done_ = true;
            running_ = false;
        }
        platform::setThreadStop(nullptr);
        changed_.notify_all();
    });
    return true;
}

bool ScanJob::cancel() {
    std::lock_guard lock(mutex_);
    if (!running_) {
        return false;
    }
    cancelled_ = true;
    return true;
}

std::optional<ScanProgress> ScanJob::next(std::uint64_t run, std::size_t seen, std::uint32_t waitMillis) {
    std::unique_lock lock(mutex_);
    if (run != run_) {
        seen = 0; // another scan than the one the page saw
    }
    // With 5 lines held and 3 seen of the same run, the wait ends at once with 2 to copy.
    const bool fresh = changed_.wait_for(lock, std::chrono::milliseconds(waitMillis),
                                         [&] { return run_ != 0 && (lines_.size() > seen || done_); });
    if (!fresh) {
        return std::nullopt;
    }
    ScanProgress progress;
    progress.lines.assign(lines_.begin() + static_cast<std::ptrdiff_t>(seen), lines_.end());
    progress.seen = lines_.size();
    progress.done = done_;
    progress.status = status_;
    progress.errors = errors_;
    progress.run = run_;
    return progress;
}

} // namespace rtuaddr::ui
