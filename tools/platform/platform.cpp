/*
 * Wraps the system calls that differ between Linux and Windows: interruption, error texts, socket
 * waits and pipes. Two pieces of state say that work should end: a process-wide flag set by the
 * signal handler, and a pointer to a stop flag held separately by each thread. interrupted() joins
 * the two, and sleepMillis asks it between short steps. clearOpenError must run just before an
 * open and openErrorText right after its failure, since both work on the error codes the system
 * keeps for the thread.
 */
#include "platform/platform.h"

#include "protocol/modbus_map.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <winsock2.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace rtuaddr::platform {

namespace {

// A type that a signal handler may write. Nothing sets it back to 0, so after one signal
// interrupted() stays true for the rest of the run.
volatile std::sig_atomic_t interruptFlag = 0;
// Borrowed, not owned: the flag must outlive its use here, or be taken away with nullptr first.
thread_local const std::atomic<bool> *threadStop = nullptr;

// Only stores the flag, because little else is allowed inside a signal handler; the work notices
// it at its next interrupted() call.
extern "C" void onInterrupt(int /*signal*/) {
    interruptFlag = 1;
}

} // namespace

std::string windowsSerialName(std::string_view port) {
    // The length test comes first: it guards the three indexes, and it keeps out a bare "COM", for
    // which all_of over no characters would be true. "com12" gets the prefix, "COM1x" does not.
    const bool comName = port.size() > 3 && (port[0] == 'C' || port[0] == 'c') && (port[1] == 'O' || port[1] == 'o') &&
                         (port[2] == 'M' || port[2] == 'm') &&
                         std::all_of(port.begin() + 3, port.end(), [](char c) { return c >= '0' && c <= '9'; });
    return comName ? "\\\\.\\" + std::string(port) : std::string(port);
}

void clearOpenError() {
    // Successful calls need not reset errno, so an old value would otherwise pass for the reason
    // of the next failure.
    errno = 0;
#ifdef _WIN32
    SetLastError(ERROR_SUCCESS);
#endif
}

#ifdef _WIN32
std::string windowsErrorText(std::uint32_t code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "there is no such port or file";
    case ERROR_ACCESS_DENIED:
        return "access is denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "it is open in another program (close it there)";
    case ERROR_INVALID_NAME:
        return "the name is not valid";
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
        return "the device is not connected or does not work";
    case ERROR_INVALID_PARAMETER:
        return "the device refuses the settings";
    case ERROR_OPERATION_ABORTED:
        return "the operation was broken off";
    case ERROR_INVALID_HANDLE:
        return "the port was closed";
    case ERROR_BAD_COMMAND:
    case ERROR_NOT_SUPPORTED:
        return "the device does not take the request (not a serial port?)";
    case ERROR_SEM_TIMEOUT:
        return "the device did not finish in time";
    default:
        break;
    }
    std::array<char, 512> text{};
    // No arguments are passed for placeholders such as %1, so IGNORE_INSERTS leaves them in the
    // text as they are. A length of 0 means the system has no text, and the bare number is given
    // below.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text.data(), static_cast<DWORD>(text.size()), nullptr);
    std::string message(text.data(), length);
    // System messages end in a full stop and a line break; these are cut so that the text fits
    // inside a longer message.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "Windows error " + std::to_string(code) : message;
}
#endif

std::string openErrorText(std::string_view fallback) {
    // Read before anything else, as a later call could overwrite it.
    const int code = errno;
#ifdef _WIN32
    const DWORD systemError = GetLastError();
    // errno goes first; the system's code counts only while errno is still clear.
    if (code == 0 && systemError != ERROR_SUCCESS) {
        return windowsErrorText(static_cast<std::uint32_t>(systemError));
    }
    if (code == ETIMEDOUT || code == ECONNREFUSED) {
        // The run-time of Windows has no words for these, which libmodbus's sockets set.
        return std::string(fallback);
    }
#endif
    if (code == 0) {
        return std::string(fallback);
    }
    return std::strerror(code); // NOLINT(concurrency-mt-unsafe): the tool opens its links from one thread
}

bool isTerminal(std::FILE *stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

void sleepMillis(std::uint32_t millis) {
    // In short steps, so that Ctrl-C ends the wait.
    constexpr std::uint32_t step = 20;
    // The last step is only what is left: 50 ms sleeps 20, 20 and 10. An interrupt is noticed
    // after one step at the latest.
    for (std::uint32_t slept = 0; slept < millis && !interrupted(); slept += step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(step, millis - slept)));
    }
}

void catchInterrupt() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interrupted() {
    return interruptFlag != 0 || (threadStop != nullptr && threadStop->load());
}

void setThreadStop(const std::atomic<bool> *stop) {
    threadStop = stop;
}

// The entries are built in the order of the sockets, so index i means the same socket in sockets,
// entries and ready.
int waitForSockets(const std::vector<int> &sockets, std::vector<bool> &ready, std::uint32_t waitMillis) {
    ready.assign(sockets.size(), false);
#ifdef _WIN32
    std::vector<WSAPOLLFD> entries;
    entries.reserve(sockets.size());
    for (const int socket : sockets) {
        entries.push_back({.fd = static_cast<SOCKET>(socket), .events = POLLRDNORM, .revents = 0});
    }
    const int count = WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), static_cast<INT>(waitMillis));
#else
    std::vector<pollfd> entries;
    entries.reserve(sockets.size());
    for (const int socket : sockets) {
        entries.push_back({.fd = socket, .events = POLLIN, .revents = 0});
    }
    const int count = ::poll(entries.data(), entries.size(), static_cast<int>(waitMillis));
    // A signal that breaks the wait counts as nothing ready rather than as a failure, so the
    // caller can go on to ask interrupted().
    if (count < 0 && errno == EINTR) {
        return 0;
    }
#endif
    // With a count of 0 or -1 the loop is skipped, and ready keeps the false values assigned at
    // the start.
    for (std::size_t i = 0; i < entries.size() && count > 0; ++i) {
        ready[i] = entries[i].revents != 0; // readable, or closed: the next read tells which
    }
    return count;
}

void closeSocket(int socket) {
#ifdef _WIN32
    // A Windows socket is not a C run-time descriptor, so it needs its own close call.
    closesocket(static_cast<SOCKET>(socket));
#else
    ::close(socket);
#endif
}

// On success the caller owns both streams. If the pipe itself cannot be made, the two references
// are left untouched; if only a stream cannot, both ends are closed and both references become
// null.
bool openPipe(std::FILE *&readEnd, std::FILE *&writeEnd) {
    std::array<int, 2> ends{};
#ifdef _WIN32
    constexpr unsigned pipeBufferBytes = 65536;
    if (_pipe(ends.data(), pipeBufferBytes, _O_BINARY) != 0) {
        return false;
    }
    readEnd = _fdopen(ends[0], "rb");
    writeEnd = _fdopen(ends[1], "wb");
#else
    if (::pipe(ends.data()) != 0) {
        return false;
    }
    readEnd = fdopen(ends[0], "r");
    writeEnd = fdopen(ends[1], "w");
#endif
    if (readEnd == nullptr || writeEnd == nullptr) {
#ifdef _WIN32
        const auto closeEnd = [](int end) { _close(end); };
#else
        const auto closeEnd = [](int end) { ::close(end); };
#endif
        // fclose also closes the descriptor under its stream, so only an end that got no stream is
        // closed directly; doing both would close one descriptor twice.
        if (readEnd != nullptr) {
            std::fclose(readEnd);
        } else {
            closeEnd(ends[0]);
        }
        if (writeEnd != nullptr) {
            std::fclose(writeEnd);
        } else {
            closeEnd(ends[1]);
        }
        // Leaves the caller no pointer to a stream that was just closed.
        readEnd = writeEnd = nullptr;
        return false;
    }
    return true;
}

} // namespace rtuaddr::platform
