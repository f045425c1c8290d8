/*
 * Polls one device session on a worker thread and keeps only its latest scan for any number of
 * waiting readers. start() launches poll(), which hands each scan to publish(), and next() wakes
 * when the version changes. lineMutex_ covers use of the line and stateMutex_ the shared fields;
 * where both are held, lineMutex_ is taken first.
 */
#include "ui/live_device.h"

#include <chrono>

namespace rtuaddr::ui {

LiveDevice::~LiveDevice() {
    stop();
}

void LiveDevice::start(std::unique_ptr<DeviceSession> session) {
    // Comes before the lock, because stop() takes the same mutex itself.
    stop();
    std::lock_guard lock(stateMutex_);
    plan_ = session->planJson();
    session_ = std::move(session);
    stopping_ = false;
    worker_ = std::thread([this, raw = session_.get()] { poll(raw); });
}

void LiveDevice::stop() {
    std::thread worker;
    {
        std::lock_guard lock(stateMutex_);
        stopping_ = true;
        // The thread is moved out so that it can be joined without the lock, which the worker
        // needs in order to publish and to see stopping_.
        worker = std::move(worker_);
    }
    changed_.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
    std::lock_guard line(lineMutex_); // a write under way ends first
    std::lock_guard lock(stateMutex_);
    // Only a session that existed yields a disconnect event, so a repeated stop() leaves the
    // version alone.
    if (session_) {
        session_.reset();
        plan_ = "null";
        ++latest_.version;
        latest_.json = "{\"connected\":false}";
    }
    changed_.notify_all();
}

bool LiveDevice::connected() const {
    std::lock_guard lock(stateMutex_);
    return session_ != nullptr;
}

std::string LiveDevice::planJson() const {
    std::lock_guard lock(stateMutex_);
    return plan_;
}

void LiveDevice::publish(std::string json) {
    {
        std::lock_guard lock(stateMutex_);
        ++latest_.version;
        latest_.json = std::move(json);
    }
    changed_.notify_all();
}

void LiveDevice::poll(DeviceSession *session) {
    const auto interval = std::chrono::milliseconds(session->intervalMillis());
    auto nextStart = std::chrono::steady_clock::now();
    while (true) {
        std::string scan;
        {
            std::lock_guard line(lineMutex_);
            scan = session->scanJson();
        }
        publish(std::move(scan));
        // The interval runs from the start of one scan to the next, as poll's does.
        nextStart += interval;
        const auto now = std::chrono::steady_clock::now();
        // With a 1000 ms interval, a 300 ms scan is followed by a 700 ms wait. After a 1500 ms
        // scan the next starts at once, and the lost time is not made up by a burst.
        if (nextStart < now) {
            nextStart = now;
        }
        std::unique_lock lock(stateMutex_);
        if (changed_.wait_until(lock, nextStart, [this] { return stopping_; })) {
            return;
        }
    }
}

std::optional<ScanEvent> LiveDevice::next(std::uint64_t seen, std::uint32_t waitMillis) {
    std::unique_lock lock(stateMutex_);
    // Any version other than seen counts as new, and a wait that runs out gives an empty result.
    const bool fresh = changed_.wait_for(lock, std::chrono::milliseconds(waitMillis),
                                         [&] { return latest_.version != seen && latest_.version != 0; });
    if (!fresh) {
        return std::nullopt;
    }
    return latest_;
}

bool LiveDevice::showOrders(std::size_t tag, bool shown) {
    std::lock_guard lock(stateMutex_);
    return session_ && session_->showOrders(tag, shown);
}

// work runs with lineMutex_ held, so it must not call stop(), start() or this method again: that
// would deadlock.
bool LiveDevice::withLineReleased(const std::function<void(const DeviceSession &session)> &work) {
    // The line's lock first, as the worker and stop take it: the session cannot go while it is held.
    std::lock_guard line(lineMutex_);
    DeviceSession *session = nullptr;
    {
        std::lock_guard state(stateMutex_);
        session = session_.get();
    }
    if (session == nullptr) {
        return false;
    }
    session->release();
    work(*session);
    session->retake();
    return true;
}

} // namespace rtuaddr::ui
