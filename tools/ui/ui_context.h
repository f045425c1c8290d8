// What the page's handlers share: the settings, the calls into the tool, the guard, the list the
// page shows and the device it watches.
#pragma once

#include "ui/command_pool.h"
#include "ui/live_device.h"
#include "ui/request_guard.h"
#include "ui/scan_job.h"
#include "ui/ui_server.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace rtuaddr::ui {

// The tag list on the page: the file given on the command line, or the copy of one uploaded.
struct ShownList {
    std::string name; // as the page shows it
    std::string path; // where the commands read it
    Fields options;   // its options from the command line
};

// Pages that watch the device at once; each holds one of the server's threads.
inline constexpr int maxEventStreams = 32;

// Commands that run at once, and those that wait for a worker; a request past them gets 503.
inline constexpr std::size_t commandWorkers = 4;
inline constexpr std::size_t commandsQueued = 16;

struct UiContext {
    UiContext(const UiSettings &s, const UiCalls &c, Guard g) : settings(s), calls(c), guard(std::move(g)) {}
    const UiSettings &settings;
    const UiCalls &calls;
    Guard guard;
    CommandPool commands{commandWorkers, commandsQueued};
    std::filesystem::path uploads; // a folder of this session's own, removed at the end; empty when none
    std::string uploadsProblem;    // why there is none
    std::mutex listMutex;
    ShownList list;
    std::uint64_t listVersion = 0;
    LiveDevice device;
    ScanJob scan;
    std::atomic<int> eventStreams{0};
    std::atomic<bool> stopping{false};
};

// The list the page shows, or none.
[[nodiscard]] std::optional<ShownList> shownList(UiContext &context);

// GET /api/lint: lint's answer over the list the page shows, a page of it (ui/lint_route.cpp).
void answerLint(UiContext &context, const httplib::Request &request, httplib::Response &response);

// The /api/ routes: the list, lint, translate, plan, the device and its events, and the write
// routes only when the page is writable.
void addApiRoutes(httplib::Server &server, UiContext &context);

// The routes of a scan of the line: /api/scan starts one, /api/scan/events follows it.
void addScanRoutes(httplib::Server &server, UiContext &context);

// GET /api/subscribed: a page of the broker's topics when the page watches one (ui/subscribe_route.cpp).
void addSubscribeRoute(httplib::Server &server, UiContext &context);

} // namespace rtuaddr::ui
