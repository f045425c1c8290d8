// What a line does whatever it is (moving, draining), and the reads and writes of a TCP socket;
// the serial port's own are in serial_port.cpp.
#include "platform/line_io.h"

#include "platform/platform.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#endif

namespace rtuaddr::platform {

namespace {

#ifdef _WIN32
std::string socketFailure() {
    // Read this before any other socket call, which could replace the thread's last error.
    const int code = WSAGetLastError();
    switch (code) {
    case WSAECONNRESET:
        return "the connection was reset by the other end";
    case WSAECONNABORTED:
        return "the connection was broken off";
    case WSAENOTCONN:
    case WSAESHUTDOWN:
        return "the connection is closed";
    case WSAENETDOWN:
    case WSAENETUNREACH:
        return "the network is down or cannot be reached";
    default:
        return windowsErrorText(static_cast<std::uint32_t>(code));
    }
}
#else
std::string socketFailure() {
    // errno must still be that of the failed call, so nothing that may change it can come between
    // the two.
    return std::strerror(errno); // NOLINT(concurrency-mt-unsafe): the tool reads its lines from one thread
}
#endif

} // namespace

ByteLine::~ByteLine() {
    close();
}

// The source is left with Kind::None and handle -1, so that one line at a time holds the handle
// and the source's destructor does not meet it again.
ByteLine::ByteLine(ByteLine &&other) noexcept
    : kind_(std::exchange(other.kind_, Kind::None)), handle_(std::exchange(other.handle_, -1)),
      saved_(std::move(other.saved_)), setWait_(other.setWait_), failure_(std::move(other.failure_)) {}

ByteLine &ByteLine::operator=(ByteLine &&other) noexcept {
    if (this != &other) {
        // The handle held so far is closed before it is overwritten, as nothing would refer to it
        // afterwards. Without the self-assignment test, a line would close the very handle it is
        // meant to keep.
        close();
        kind_ = std::exchange(other.kind_, Kind::None);
        handle_ = std::exchange(other.handle_, -1);
        saved_ = std::move(other.saved_);
        setWait_ = other.setWait_;
        failure_ = std::move(other.failure_);
    }
    return *this;
}

ByteLine ByteLine::ofSocket(std::intptr_t socket) {
    ByteLine line;
    // The line takes the socket over, and its destructor closes it. A negative value, as a failed
    // socket call gives, leaves the line at Kind::None, on which read reports that it is not open.
    if (socket >= 0) {
        line.kind_ = Kind::Socket;
        line.handle_ = socket;
    }
    return line;
}

long ByteLine::read(std::span<std::uint8_t> into, std::uint32_t waitMillis) {
    switch (kind_) {
    case Kind::Serial:
        return readSerial(into, waitMillis);
    case Kind::Socket:
        return readSocket(into, waitMillis);
    case Kind::None:
        break;
    }
    failure_ = "the line is not open";
    return lineFailed;
}

// Collects what has already arrived, without waiting. limit counts the bytes into held beforehand:
// with 250 there and a limit of 300, the first read asks for at most 50. On failure the bytes
// gathered so far stay in into, and true does not tell whether the line ran empty or the limit was
// reached.
bool ByteLine::drain(std::vector<std::uint8_t> &into, std::size_t limit) {
    std::array<std::uint8_t, 256> chunk{};
    while (into.size() < limit) {
        const long got = read(std::span(chunk).first(std::min(chunk.size(), limit - into.size())), 0);
        if (got == lineFailed) {
            return false;
        }
        if (got == 0) {
            break;
        }
        into.insert(into.end(), chunk.begin(), chunk.begin() + got);
    }
    return true;
}

#ifdef _WIN32

long ByteLine::readSocket(std::span<std::uint8_t> into, std::uint32_t waitMillis) {
    WSAPOLLFD entry{.fd = static_cast<SOCKET>(handle_), .events = POLLRDNORM, .revents = 0};
    // waitMillis has to fit an int, as millisUntil's results do, because a negative timeout waits
    // without end.
    const int ready = WSAPoll(&entry, 1, static_cast<INT>(waitMillis));
    if (ready < 0) {
        failure_ = socketFailure();
        return lineFailed;
    }
    if (ready == 0) {
        return 0;
    }
    const int got =
        recv(static_cast<SOCKET>(handle_), reinterpret_cast<char *>(into.data()), static_cast<int>(into.size()), 0);
    if (got == SOCKET_ERROR) {
        // Readiness is only a hint; a read that would block after all counts as nothing received,
        // not as a failure.
        if (WSAGetLastError() == WSAEWOULDBLOCK) {
            return 0;
        }
        failure_ = socketFailure();
        return lineFailed;
    }
    // On a TCP socket, 0 from recv means the other end has closed, while 0 from this method means
    // no data yet, so the two must not be mixed. into must not be empty, or a read of no bytes
    // could pass for a close.
    if (got == 0) {
        failure_ = "closed by the other end";
        return lineFailed;
    }
    return got;
}

bool ByteLine::write(std::span<const std::uint8_t> bytes) {
    if (kind_ == Kind::Serial) {
        return writeSerial(bytes);
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int put = send(static_cast<SOCKET>(handle_), reinterpret_cast<const char *>(bytes.data() + sent),
                             static_cast<int>(bytes.size() - sent), 0);
        if (put == SOCKET_ERROR) {
            failure_ = socketFailure();
            return false;
        }
        // send may take only part of the bytes; the next pass goes on from the first unsent one.
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

#else

long ByteLine::readSocket(std::span<std::uint8_t> into, std::uint32_t waitMillis) {
    pollfd entry{.fd = static_cast<int>(handle_), .events = POLLIN, .revents = 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(waitMillis));
    if (ready < 0) {
        // A signal can end the wait early, so 0 does not prove that waitMillis has passed; a
        // caller with a deadline has to check its clock.
        if (errno == EINTR) {
            return 0;
        }
        failure_ = socketFailure();
        return lineFailed;
    }
    if (ready == 0) {
        return 0;
    }
    const ssize_t got = ::recv(static_cast<int>(handle_), into.data(), into.size(), 0);
    if (got < 0) {
        // None of these says anything about the connection itself, so the caller may simply read
        // again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return 0;
        }
        failure_ = socketFailure();
        return lineFailed;
    }
    // The end of the stream becomes a failure here, because returning 0 would look like a quiet
    // line and a caller could go on polling it.
    if (got == 0) {
        failure_ = "closed by the other end";
        return lineFailed;
    }
    return static_cast<long>(got);
}

bool ByteLine::write(std::span<const std::uint8_t> bytes) {
    if (kind_ == Kind::Serial) {
        return writeSerial(bytes);
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a connection the device closed is an error here, not SIGPIPE.
        const ssize_t put = ::send(static_cast<int>(handle_), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd entry{.fd = static_cast<int>(handle_), .events = POLLOUT, .revents = 0};
            // Waits up to a second for room in the send buffer. The second applies to each stall,
            // not to the whole write, so a slow receiver that keeps taking bytes can hold the call
            // for longer. A poll cut short by a signal just leads to another send.
            if (::poll(&entry, 1, 1000) == 0) {
                failure_ = "the connection takes no more bytes";
                return false;
            }
            continue;
        }
        if (put <= 0) {
            failure_ = socketFailure();
            return false;
        }
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

#endif

} // namespace rtuaddr::platform
