// The device of the page, polled on a thread of its own: every page that watches gets the latest
// scan, never a queue of them, so a slow or closed tab costs nothing and the link goes on as it was.
#pragma once

#include "ui/ui_calls.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace rtuaddr::ui {

struct ScanEvent {
    std::uint64_t version = 0; // 0 before the first scan; each scan (and each connect) counts up
    std::string json;          // the scan, or {"connected": false}
};

class LiveDevice {
public:
    LiveDevice() = default;
    LiveDevice(const LiveDevice &) = delete;
    LiveDevice &operator=(const LiveDevice &) = delete;
    ~LiveDevice();

    // Starts polling the session (after stopping the one before).
    void start(std::unique_ptr<DeviceSession> session);
    void stop();
    [[nodiscard]] bool connected() const;
    // The plan of the session, or "null".
    [[nodiscard]] std::string planJson() const;
    // Waits up to waitMillis for a scan newer than seen; empty when none came.
    [[nodiscard]] std::optional<ScanEvent> next(std::uint64_t seen, std::uint32_t waitMillis);
    // The session's showOrders; false also when no device is connected.
    bool showOrders(std::size_t tag, bool shown);
    // Runs work with the line let go of, between two scans; false when no device is connected.
    bool withLineReleased(const std::function<void(const DeviceSession &session)> &work);

private:
    void poll(DeviceSession *session);
    void publish(std::string json);

    mutable std::mutex stateMutex_;
    std::condition_variable changed_;
    std::mutex lineMutex_; // held by a scan or a write: one use of the line at a time
    std::unique_ptr<DeviceSession> session_;
    std::string plan_ = "null";
    std::thread worker_;
    bool stopping_ = false;
    ScanEvent latest_;
};

} // namespace rtuaddr::ui
