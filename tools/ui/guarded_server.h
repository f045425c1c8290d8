// The page's HTTP server: cpp-httplib's, with every request read under a deadline of its own (its
// headers and body must come within a few seconds, however slowly a client dribbles them), and a
// cap on the connections that have not shown the token: when a new one comes past the cap, the
// oldest of them is closed once it has had its grace (a browser's request takes a millisecond),
// so that clients that never finish a request cannot hold the threads that the page's own
// requests need, and a burst of the page's own connections is not cut.
#pragma once

#include "ui/http_library.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>

namespace rtuaddr::ui {

struct ConnectionLimits {
    std::chrono::milliseconds requestDeadline{3000}; // from a request's first byte to the end of its body
    std::chrono::milliseconds keepAlive{2000};       // an idle connection waits this long for its next request
    std::size_t untrusted = 16;                      // connections that have not shown the token, at most
    std::chrono::milliseconds grace{250};            // the least time one of them has before it gives way
};

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(ConnectionLimits limits) : limits_(limits) {}

    // The connection of the request being handled showed the token: it no longer counts against
    // the cap.  Called from a handler, on the connection's own thread.
    static void trustConnection();

private:
    struct Connection {
        socket_t socket;
        std::chrono::steady_clock::time_point admitted;
        bool trusted = false;
        GuardedServer *server = nullptr;
    };

    bool process_and_close_socket(socket_t sock) override;
    void admit(Connection &connection);
    void trust(Connection &connection);
    void release(Connection &connection);

    ConnectionLimits limits_;
    std::mutex mutex_;
    std::condition_variable left_;      // a connection left the untrusted ones
    std::list<Connection *> untrusted_; // oldest first
};

} // namespace rtuaddr::ui
