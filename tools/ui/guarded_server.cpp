/*
 * Serves each connection on its thread through a stream that reads against a deadline, and limits
 * how many untrusted connections exist at once. process_and_close_socket admits a connection,
 * handles its requests in turn, then releases and closes it. In between, a handler may call
 * trustConnection, which finds the connection through a thread-local pointer and takes it off the
 * untrusted list. That list and its order are guarded by the server's mutex, and left_ wakes
 * threads waiting for a place.
 */
#include "ui/guarded_server.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rtuaddr::ui {

namespace {

using Clock = std::chrono::steady_clock;

// A connection's socket read under the deadline of the request under way, and written under
// the server's write timeout.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, std::chrono::milliseconds writeTimeout) : sock_(sock), writeTimeout_(writeTimeout) {}

    void startRequest(Clock::time_point deadline) { deadline_ = deadline; }
    [[nodiscard]] bool buffered() const { return offset_ < filled_; }

    // Bytes left in the buffer count as readable whatever the deadline, because waiting on the
    // socket would not report them.
    bool is_readable() const override { return buffered() || waitReadable(); }

    bool is_writable() const override {
        // The timeout is split into seconds and microseconds: 1500 ms becomes 1 and 500000.
        const auto millis = writeTimeout_.count();
        return httplib::detail::select_write(sock_, static_cast<time_t>(millis / 1000),
                                             static_cast<time_t>((millis % 1000) * 1000)) > 0 &&
               httplib::detail::is_socket_alive(sock_);
    }

    // Hands out at most what one block holds. With 4096 bytes buffered, a read of 1000 leaves
    // 3096, and a following read of 5000 returns just those. Returns -1 when nothing arrives by
    // the deadline, and passes on the socket's own result when that is zero or negative.
    ssize_t read(char *ptr, size_t size) override {
        if (!buffered()) {
            if (!waitReadable()) {
                return -1;
            }
            const ssize_t got = httplib::detail::read_socket(sock_, buffer_.data(), buffer_.size(), 0);
            if (got <= 0) {
                return got;
            }
            offset_ = 0;
            filled_ = static_cast<std::size_t>(got);
        }
        const std::size_t taken = std::min(size, filled_ - offset_);
        std::memcpy(ptr, buffer_.data() + offset_, taken);
        offset_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char *ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        return httplib::detail::send_socket(sock_, ptr, size, CPPHTTPLIB_SEND_FLAGS);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override {
        httplib::detail::get_remote_ip_and_port(sock_, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override {
        httplib::detail::get_local_ip_and_port(sock_, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    // Waits for bytes until the request's deadline, never past it.
    bool waitReadable() const {
        // The time left is worked out anew for each wait, so a client sending one byte at a time
        // does not extend its request.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        return httplib::detail::select_read(sock_, static_cast<time_t>(left / 1000000),
                                            static_cast<time_t>(left % 1000000)) > 0;
    }

    socket_t sock_;
    std::chrono::milliseconds writeTimeout_;
    // Already due at construction, so startRequest must be called before the socket can be waited
    // on.
    Clock::time_point deadline_ = Clock::now();
    std::array<char, 4096> buffer_{};
    std::size_t offset_ = 0;
    std::size_t filled_ = 0;
};

// The connection whose request this thread handles.
thread_local void *currentConnection = nullptr;

} // namespace

// Blocks until there is a place. With the default limits, a connection arriving when 16 are listed
// and the oldest is 100 ms old waits up to 150 ms more, then shuts the oldest and takes its place.
void GuardedServer::admit(Connection &connection) {
    std::unique_lock lock(mutex_);
    while (untrusted_.size() >= limits_.untrusted) {
        // Looked up again after each wait, since the former oldest may have left and been
        // destroyed meanwhile.
        Connection &oldest = *untrusted_.front();
        const auto due = oldest.admitted + limits_.grace;
        if (Clock::now() >= due) {
            // The oldest gives way: its thread finds its socket shut and ends.
            httplib::detail::shutdown_socket(oldest.socket);
            untrusted_.pop_front();
            break;
        }
        left_.wait_until(lock, due);
    }
    // The grace counts from joining the list, not from arrival. Stamping and appending under one
    // lock keeps the front the oldest.
    connection.admitted = Clock::now();
    untrusted_.push_back(&connection);
}

void GuardedServer::trust(Connection &connection) {
    {
        std::lock_guard lock(mutex_);
        connection.trusted = true;
        untrusted_.remove(&connection);
    }
    left_.notify_all();
}

void GuardedServer::release(Connection &connection) {
    {
        std::lock_guard lock(mutex_);
        // Removes nothing if the connection was trusted or evicted before.
        untrusted_.remove(&connection);
    }
    left_.notify_all();
}

void GuardedServer::trustConnection() {
    // The pointer is null on a thread that is serving no connection, and the call then does
    // nothing.
    if (currentConnection != nullptr) {
        auto &connection = *static_cast<Connection *>(currentConnection);
        if (!connection.trusted) {
            connection.server->trust(connection);
        }
    }
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    // Lives on this thread's stack while the list holds its address, so release() must run before
    // the function returns.
    Connection connection{.socket = sock, .admitted = Clock::now(), .trusted = false, .server = this};
    admit(connection);
    currentConnection = &connection;
    DeadlineStream stream(sock, std::chrono::milliseconds(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
    bool ok = false;
    for (std::size_t count = keep_alive_max_count_; count > 0 && svr_sock_ != INVALID_SOCKET; --count) {
        // An idle connection waits for its next request's first byte; from there the request has
        // its deadline.
        stream.startRequest(Clock::now() + limits_.keepAlive);
        if (!stream.is_readable()) {
            break;
        }
        const auto deadline = Clock::now() + limits_.requestDeadline;
        stream.startRequest(deadline);
        bool closed = false;
        // The last request allowed on the connection is passed as the closing one.
        ok = process_request(stream, count == 1, closed, nullptr);
        // A request cut at its deadline ends its connection: what follows it is no request.
        if (!ok || closed || Clock::now() >= deadline) {
            break;
        }
    }
    currentConnection = nullptr;
    release(connection); // before the close, so that no eviction shuts a number reused since
    httplib::detail::shutdown_socket(sock);
    httplib::detail::close_socket(sock);
    return ok;
}

} // namespace rtuaddr::ui
