// The metrics endpoint: a small HTTP/1.1 server of its own, read-only, that answers GET (and
// HEAD) /metrics with the page it was last given and nothing else.  It serves from a thread of
// its own so that a slow scraper never holds up a poll, and it is bounded like the page's
// server: a few connections at once, a request of at most 8 KiB read within 5 s, each answer the
// last on its connection.  Bound on a loopback address, it takes only a Host header that names a
// loopback address, so that a web site rebinding its name to 127.0.0.1 cannot read the values.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace rtuaddr::metrics {

// What the server answers a request, by its head (the request line and headers): the status line,
// its headers and body.  loopbackOnly: the server is bound on a loopback address.  Pure, for tests.
[[nodiscard]] std::string metricsAnswer(std::string_view head, const std::string &page, bool loopbackOnly);

class MetricsServer {
public:
    MetricsServer() = default;
    MetricsServer(const MetricsServer &) = delete;
    MetricsServer &operator=(const MetricsServer &) = delete;
    ~MetricsServer();

    // Listens on address and port and starts serving; the system's reason when it cannot listen.
    [[nodiscard]] std::optional<std::string> start(const std::string &address, std::uint32_t port);
    // The address and port bound, as 127.0.0.1:9100.
    [[nodiscard]] const std::string &bound() const { return bound_; }
    // The page the next requests get.
    void setPage(std::string page);

private:
    void serve();

    std::intptr_t listener_ = -1;
    std::string bound_;
    bool loopbackOnly_ = true;
    std::mutex mutex_;
    std::string page_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace rtuaddr::metrics
