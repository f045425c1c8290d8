// What the simulator needs from the operating system to serve many clients from one thread:
// a listening TCP socket, accepting and reading and writing without blocking, and one wait on
// every socket at once (poll, WSAPoll on Windows: no limit on descriptor numbers).  The rest of
// the simulator builds the same on Linux and Windows; its serial port is a ByteLine (line_io.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rtuaddr::platform {

using SocketHandle = std::intptr_t; // a file descriptor, or a Windows SOCKET
inline constexpr SocketHandle noSocket = -1;

struct Listener {
    SocketHandle socket = noSocket;
    std::string bound; // the address and port bound, as 127.0.0.1:1502 or [::1]:1502
    std::string error; // why nothing listens, when socket is noSocket
};

// Listens on the address (a literal address or a host name, bound at the first of its
// addresses that can be taken) and port, with the system's largest backlog, not blocking.
[[nodiscard]] Listener listenTcp(const std::string &address, std::uint32_t port);

enum class AcceptOutcome : std::uint8_t { Accepted, NoneWaiting, OutOfDescriptors, Failed };
struct Accepted {
    AcceptOutcome outcome = AcceptOutcome::NoneWaiting;
    SocketHandle socket = noSocket;
    std::string error;
};
// Takes one waiting connection, not blocking; the new socket does not block either.
[[nodiscard]] Accepted acceptClient(SocketHandle listening);

// Bytes read (> 0), 0 when none are waiting, -1 when the peer closed or the socket failed.
[[nodiscard]] long receiveSome(SocketHandle socket, std::uint8_t *buffer, std::size_t capacity);
// Bytes sent (>= 0, 0 when the socket's buffer is full), -1 when the socket failed.
[[nodiscard]] long sendSome(SocketHandle socket, const std::uint8_t *data, std::size_t length);

void closeServerSocket(SocketHandle socket);

struct PollEntry {
    SocketHandle socket = noSocket;
    bool wantRead = false;
    bool wantWrite = false;
    bool readable = false; // set by pollSockets: data, a closed peer or an error
    bool writable = false;
};
// Waits up to waitMillis for any entry; -1 when waiting failed (an interruption counts as 0).
[[nodiscard]] int pollSockets(std::vector<PollEntry> &entries, int waitMillis);

// The system's words for the last socket error.
[[nodiscard]] std::string socketErrorText();

} // namespace rtuaddr::platform
