#include "platform/line_io.h"

#include <cerrno>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace rtuaddr::cli {

bool hasRawSerial() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

#ifdef _WIN32

int waitForBytes(int descriptor, bool socket, std::uint32_t millis) {
    if (!socket) {
        return -1;
    }
    WSAPOLLFD entry{.fd = static_cast<SOCKET>(descriptor), .events = POLLRDNORM, .revents = 0};
    const int ready = WSAPoll(&entry, 1, static_cast<INT>(millis));
    if (ready < 0) {
        return -1;
    }
    return ready > 0 ? 1 : 0; // a closed socket reads as 0 bytes, which readBytes tells
}

long readBytes(int descriptor, bool socket, std::span<std::uint8_t> into) {
    if (!socket) {
        return -1;
    }
    const int got =
        recv(static_cast<SOCKET>(descriptor), reinterpret_cast<char *>(into.data()), static_cast<int>(into.size()), 0);
    return got == SOCKET_ERROR ? -1 : got;
}

bool writeBytes(int descriptor, bool socket, std::span<const std::uint8_t> bytes) {
    if (!socket) {
        return false;
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int put = send(static_cast<SOCKET>(descriptor), reinterpret_cast<const char *>(bytes.data() + sent),
                             static_cast<int>(bytes.size() - sent), 0);
        if (put == SOCKET_ERROR) {
            return false;
        }
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

#else

int waitForBytes(int descriptor, bool /*socket*/, std::uint32_t millis) {
    pollfd entry{.fd = descriptor, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(millis));
    if (ready < 0) {
        return errno == EINTR ? 0 : -1;
    }
    if (ready > 0 && (entry.revents & POLLIN) == 0) {
        return -1; // hung up or failed with nothing left to read
    }
    return ready > 0 ? 1 : 0;
}

long readBytes(int descriptor, bool socket, std::span<std::uint8_t> into) {
    const ssize_t got =
        socket ? ::recv(descriptor, into.data(), into.size(), 0) : ::read(descriptor, into.data(), into.size());
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return nothingYet;
    }
    return static_cast<long>(got);
}

bool writeBytes(int descriptor, bool socket, std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a connection the device closed is an error here, not SIGPIPE.
        const ssize_t put = socket ? ::send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL)
                                   : ::write(descriptor, bytes.data() + sent, bytes.size() - sent);
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // The port was opened without delay: wait until its buffer takes more.
            pollfd entry{.fd = descriptor, .events = POLLOUT, .revents = 0};
            const int ready = ::poll(&entry, 1, 1000);
            if (ready == 0 || (ready < 0 && errno != EINTR)) {
                return false; // a line that takes nothing for a second is stuck
            }
            continue;
        }
        if (put <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

#endif

} // namespace rtuaddr::cli
