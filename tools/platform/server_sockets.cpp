/*
 * Puts the BSD and Winsock socket calls behind one interface, so that a single thread can serve
 * many clients. Small helpers for each platform hide how errors are numbered and how a socket
 * stops blocking; the public functions build on them. A caller listens, waits in pollSockets, then
 * accepts, reads or sends on whatever came up ready. No record of open sockets is kept here: the
 * caller holds the handles it is given and ends them with closeServerSocket.
 */
#include "platform/server_sockets.h"

#include "platform/platform.h"

#include <array>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace rtuaddr::platform {

namespace {

#ifdef _WIN32
using NativeSocket = SOCKET;
constexpr NativeSocket invalidNative = INVALID_SOCKET;

bool startSockets() {
    // WSAStartup runs once, on the first call, and its result is kept: after a failure, later
    // calls return false without trying again.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

bool makeNonBlocking(NativeSocket socket) {
    u_long on = 1;
    return ioctlsocket(socket, static_cast<long>(FIONBIO), &on) == 0;
}

int lastSocketError() {
    return WSAGetLastError();
}

bool wouldBlock(int code) {
    return code == WSAEWOULDBLOCK;
}

bool outOfDescriptors(int code) {
    return code == WSAEMFILE || code == WSAENOBUFS;
}
#else
using NativeSocket = int;
constexpr NativeSocket invalidNative = -1;

bool startSockets() {
    return true;
}

bool makeNonBlocking(NativeSocket socket) {
    const int flags = ::fcntl(socket, F_GETFL, 0);
    // The flags already set are kept and O_NONBLOCK is added to them. FD_CLOEXEC goes beyond the
    // function's name: it keeps a program started by this process from inheriting the socket and
    // holding the port or connection open.
    return flags != -1 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != -1 &&
           ::fcntl(socket, F_SETFD, FD_CLOEXEC) != -1;
}

int lastSocketError() {
    return errno;
}

bool wouldBlock(int code) {
    // EINTR counts as well: the interrupted call moved no data, so trying again later is the right
    // answer to it too.
    return code == EAGAIN || code == EWOULDBLOCK || code == EINTR;
}

bool outOfDescriptors(int code) {
    return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}
#endif

NativeSocket native(SocketHandle socket) {
    // noSocket (-1) turns into invalidNative on both systems, since INVALID_SOCKET has all its
    // bits set.
    return static_cast<NativeSocket>(socket);
}

std::string errorText(int code) {
#ifdef _WIN32
    return windowsErrorText(static_cast<std::uint32_t>(code));
#else
    return std::strerror(code); // NOLINT(concurrency-mt-unsafe): the simulator runs in one thread
#endif
}

// 127.0.0.1:1502 or [::1]:1502, from the address the socket is bound to.
std::string boundName(NativeSocket socket) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    // Asking the socket rather than repeating the request gives the real port when port 0 let the
    // system choose one.
    if (::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        return {};
    }
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    // The numeric flags keep this from looking up names, which could block on a name server.
    if (::getnameinfo(reinterpret_cast<sockaddr *>(&address), size, host.data(), static_cast<socklen_t>(host.size()),
                      service.data(), static_cast<socklen_t>(service.size()), NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return {};
    }
    const std::string name(host.data());
    // An IPv6 address has colons of its own, so the brackets mark where it ends and the port
    // begins.
    return (address.ss_family == AF_INET6 ? "[" + name + "]" : name) + ":" + service.data();
}

} // namespace

Listener listenTcp(const std::string &address, std::uint32_t port) {
    Listener listener;
    if (!startSockets()) {
        listener.error = errorText(lastSocketError());
        return listener;
    }
    addrinfo hints{};
    // Either family will do, so a host name may yield both IPv6 and IPv4 candidates for the loop
    // below.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (const int code = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found); code != 0) {
        // getaddrinfo returns codes of its own, which errorText would not translate correctly.
        listener.error = ::gai_strerror(code);
        return listener;
    }
    // The first candidate that binds and listens wins. A failure only leaves its text in error, so
    // when all fail the caller sees the last one, and a later success clears it.
    for (const addrinfo *candidate = found; candidate != nullptr; candidate = candidate->ai_next) {
        const NativeSocket socket = ::socket(candidate->ai_family, candidate->ai_socktype, candidate->ai_protocol);
        if (socket == invalidNative) {
            listener.error = errorText(lastSocketError());
            continue;
        }
#ifndef _WIN32
        // A port left in TIME_WAIT by an earlier run is taken again; on Windows the same option
        // would let two servers share one port, so it stays off there.
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
        if (::bind(socket, candidate->ai_addr, static_cast<socklen_t>(candidate->ai_addrlen)) != 0 ||
            ::listen(socket, SOMAXCONN) != 0 || !makeNonBlocking(socket)) {
            // The error is read before the close, which could overwrite it.
            listener.error = errorText(lastSocketError());
            closeServerSocket(static_cast<SocketHandle>(socket));
            continue;
        }
        listener.socket = static_cast<SocketHandle>(socket);
        listener.bound = boundName(socket);
        listener.error.clear();
        break;
    }
    ::freeaddrinfo(found);
    return listener;
}

// Three kinds of failed accept are told apart: nothing waiting (the default Accepted), no
// descriptors or buffers left, and the rest. On success the caller owns the new socket.
Accepted acceptClient(SocketHandle listening) {
    const NativeSocket client = ::accept(native(listening), nullptr, nullptr);
    if (client == invalidNative) {
        const int code = lastSocketError();
        if (wouldBlock(code)) {
            return Accepted{};
        }
        return Accepted{.outcome = outOfDescriptors(code) ? AcceptOutcome::OutOfDescriptors : AcceptOutcome::Failed,
                        .socket = noSocket,
                        .error = errorText(code)};
    }
    // On Linux an accepted socket does not inherit O_NONBLOCK from the listener, so it is set for
    // each client. A client for which that fails is closed, as it could stall the thread.
    if (!makeNonBlocking(client)) {
        const int code = lastSocketError();
        closeServerSocket(static_cast<SocketHandle>(client));
        return Accepted{.outcome = AcceptOutcome::Failed, .socket = noSocket, .error = errorText(code)};
    }
    return Accepted{.outcome = AcceptOutcome::Accepted, .socket = static_cast<SocketHandle>(client), .error = {}};
}

long receiveSome(SocketHandle socket, std::uint8_t *buffer, std::size_t capacity) {
#ifdef _WIN32
    const int got = ::recv(native(socket), reinterpret_cast<char *>(buffer), static_cast<int>(capacity), 0);
#else
    const ssize_t got = ::recv(native(socket), buffer, capacity, 0);
#endif
    if (got > 0) {
        return static_cast<long>(got);
    }
    // A result of 0 from recv is an orderly close and falls through to -1, while 0 from this
    // function means try later. The capacity must therefore be above 0, or an open connection
    // would look closed.
    if (got < 0 && wouldBlock(lastSocketError())) {
        return 0;
    }
    return -1;
}

long sendSome(SocketHandle socket, const std::uint8_t *data, std::size_t length) {
#ifdef _WIN32
    const int sent = ::send(native(socket), reinterpret_cast<const char *>(data), static_cast<int>(length), 0);
#else
    // A client that went away gives an error here, not SIGPIPE.
    const ssize_t sent = ::send(native(socket), data, length, MSG_NOSIGNAL);
#endif
    // The count may be less than length; the caller keeps the rest and sends it once the socket is
    // writable again.
    if (sent >= 0) {
        return static_cast<long>(sent);
    }
    return wouldBlock(lastSocketError()) ? 0 : -1;
}

void closeServerSocket(SocketHandle socket) {
#ifdef _WIN32
    ::closesocket(native(socket));
#else
    ::close(native(socket));
#endif
}

int pollSockets(std::vector<PollEntry> &entries, int waitMillis) {
#ifdef _WIN32
    std::vector<WSAPOLLFD> waits;
    waits.reserve(entries.size());
    for (const PollEntry &entry : entries) {
        const SHORT events = static_cast<SHORT>((entry.wantRead ? POLLRDNORM : 0) | (entry.wantWrite ? POLLWRNORM : 0));
        waits.push_back({.fd = native(entry.socket), .events = events, .revents = 0});
    }
    // WSAPoll rejects an empty list, so the wait is done by Sleep instead.
    if (waits.empty()) {
        Sleep(static_cast<DWORD>(waitMillis));
        return 0;
    }
    const int count = WSAPoll(waits.data(), static_cast<ULONG>(waits.size()), waitMillis);
    const SHORT readEvents = POLLRDNORM | POLLHUP | POLLERR | POLLNVAL;
    const SHORT writeEvents = POLLWRNORM;
#else
    std::vector<pollfd> waits;
    waits.reserve(entries.size());
    for (const PollEntry &entry : entries) {
        const auto events = static_cast<short>((entry.wantRead ? POLLIN : 0) | (entry.wantWrite ? POLLOUT : 0));
        waits.push_back({.fd = native(entry.socket), .events = events, .revents = 0});
    }
    const int count = ::poll(waits.data(), waits.size(), waitMillis);
    if (count < 0 && errno == EINTR) {
        return 0;
    }
    // A hang-up or error is reported as readable, even for an entry that did not ask to read, so
    // that the next receiveSome finds it.
    const short readEvents = POLLIN | POLLHUP | POLLERR | POLLNVAL;
    const short writeEvents = POLLOUT;
#endif
    // waits was filled in the order of entries, so the same index names the same socket. After a
    // timeout or a failed wait both flags become false, whatever they held before.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].readable = count > 0 && (waits[i].revents & readEvents) != 0;
        entries[i].writable = count > 0 && (waits[i].revents & writeEvents) != 0;
    }
    return count;
}

std::string socketErrorText() {
    return errorText(lastSocketError());
}

} // namespace rtuaddr::platform
