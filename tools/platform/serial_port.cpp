// The serial port of a ByteLine on each system: opened, set raw at the line's settings, read as
// its bytes come within one wait, written, and put back as it was.  On Linux a tty with termios;
// on Windows a COM port opened with CreateFile, set with SetCommState, and read with the
// COMMTIMEOUTS that make ReadFile return as soon as a byte is there, or at the end of the wait.
#include "platform/line_io.h"

#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace rtuaddr::platform {

using namespace rtuaddr::ground;

namespace {

// A wait this long at most in one system call, so that Ctrl-C ends a long one soon.
constexpr std::uint32_t waitSlice = 100;

} // namespace

#ifdef _WIN32

namespace {

// The Windows port's wait: ReadFile returns what is there as soon as a byte has come, or nothing
// at the end of the wait (MAXDWORD for the interval and the multiplier with a constant is the
// documented form of that); with no wait at all it returns at once.  A write may take a second.
bool setReadWait(HANDLE port, std::uint32_t waitMillis) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = waitMillis == 0 ? 0 : MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = waitMillis;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 1000;
    return SetCommTimeouts(port, &timeouts) != FALSE;
}

BYTE parityOf(Parity parity) {
    switch (parity) {
    case Parity::None:
        return NOPARITY;
    case Parity::Even:
        return EVENPARITY;
    case Parity::Odd:
        return ODDPARITY;
    }
    return NOPARITY;
}

std::string portFailure() {
    return windowsErrorText(static_cast<std::uint32_t>(GetLastError()));
}

} // namespace

ByteLine ByteLine::openSerial(std::string_view port, const SerialSettings &serial, std::string &error) {
    ByteLine line;
    const std::string name = windowsSerialName(port);
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = code == ERROR_ACCESS_DENIED
                    ? "the port is open in another program (close it there), or access is denied"
                    : windowsErrorText(static_cast<std::uint32_t>(code));
        return line;
    }
    DCB state{};
    state.DCBlength = sizeof(state);
    COMMTIMEOUTS before{};
    if (GetCommState(handle, &state) == FALSE || GetCommTimeouts(handle, &before) == FALSE) {
        error = "not a serial port (" + portFailure() + ")";
        CloseHandle(handle);
        return line;
    }
    line.saved_.resize(sizeof(state) + sizeof(before));
    std::memcpy(line.saved_.data(), &state, sizeof(state));
    std::memcpy(line.saved_.data() + sizeof(state), &before, sizeof(before));
    // The hardware handshake stays as the port had it: an RS-485 adapter may switch its direction
    // with RTS, which only its driver knows.
    state.BaudRate = serial.baud;
    state.ByteSize = serial.dataBits;
    state.Parity = parityOf(serial.parity);
    state.fParity = serial.parity != Parity::None ? TRUE : FALSE;
    state.StopBits = serial.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    state.fBinary = TRUE;
    state.fOutX = FALSE;
    state.fInX = FALSE;
    state.fTXContinueOnXoff = TRUE;
    state.fNull = FALSE;
    state.fErrorChar = FALSE;
    state.fAbortOnError = FALSE; // a framing error must not stop every later read
    if (SetCommState(handle, &state) == FALSE) {
        error = "the port refuses " + describeSerial(serial) + " (" + portFailure() + ")";
        CloseHandle(handle);
        return line;
    }
    line.kind_ = Kind::Serial;
    line.handle_ = reinterpret_cast<std::intptr_t>(handle);
    if (!setReadWait(handle, 0)) {
        error = portFailure();
        line.close();
        return line;
    }
    line.setWait_ = 0;
    return line;
}

long ByteLine::readSerial(std::span<std::uint8_t> into, std::uint32_t waitMillis) {
    HANDLE port = reinterpret_cast<HANDLE>(handle_);
    std::uint32_t left = waitMillis;
    for (;;) {
        const std::uint32_t wait = std::min(left, waitSlice);
        if (wait != setWait_) {
            if (!setReadWait(port, wait)) {
                failure_ = portFailure();
                return lineFailed;
            }
            setWait_ = wait;
        }
        DWORD got = 0;
        if (ReadFile(port, into.data(), static_cast<DWORD>(into.size()), &got, nullptr) == FALSE) {
            const DWORD code = GetLastError();
            if (code == ERROR_OPERATION_ABORTED) {
                // A framing or parity error aborts the read where the driver was told to: the
                // error is cleared and the wait goes on.
                DWORD errors = 0;
                ClearCommError(port, &errors, nullptr);
                continue;
            }
            failure_ = windowsErrorText(static_cast<std::uint32_t>(code));
            return lineFailed;
        }
        if (got > 0) {
            return static_cast<long>(got);
        }
        left -= wait;
        if (left == 0 || interrupted()) {
            return 0;
        }
    }
}

bool ByteLine::writeSerial(std::span<const std::uint8_t> bytes) {
    HANDLE port = reinterpret_cast<HANDLE>(handle_);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        DWORD put = 0;
        if (WriteFile(port, bytes.data() + sent, static_cast<DWORD>(bytes.size() - sent), &put, nullptr) == FALSE) {
            failure_ = portFailure();
            return false;
        }
        if (put == 0) {
            failure_ = "the port takes no more bytes (a handshake line holds it?)";
            return false;
        }
        sent += put;
    }
    return true;
}

void ByteLine::close() noexcept {
    if (kind_ == Kind::Serial) {
        HANDLE port = reinterpret_cast<HANDLE>(handle_);
        if (saved_.size() == sizeof(DCB) + sizeof(COMMTIMEOUTS)) {
            DCB state{};
            COMMTIMEOUTS before{};
            std::memcpy(&state, saved_.data(), sizeof(state));
            std::memcpy(&before, saved_.data() + sizeof(state), sizeof(before));
            SetCommState(port, &state);
            SetCommTimeouts(port, &before);
        }
        CloseHandle(port);
    }
    kind_ = Kind::None;
    handle_ = -1;
    saved_.clear();
}

#else

namespace {

// The termios speed of a baud rate the line may run at (isLineBaudRate); B0 for any other.
speed_t speedOf(std::uint32_t baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 500000:
        return B500000;
    case 921600:
        return B921600;
    default:
        return B0;
    }
}

tcflag_t sizeOf(std::uint8_t dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

std::string systemFailure() {
    return std::strerror(errno); // NOLINT(concurrency-mt-unsafe): the tool opens its lines from one thread
}

} // namespace

ByteLine ByteLine::openSerial(std::string_view port, const SerialSettings &serial, std::string &error) {
    ByteLine line;
    const std::string name(port);
    const int descriptor = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        error = systemFailure();
        return line;
    }
    termios before{};
    if (::tcgetattr(descriptor, &before) != 0) {
        error = "not a serial port (" + systemFailure() + ")";
        ::close(descriptor);
        return line;
    }
    line.saved_.resize(sizeof(before));
    std::memcpy(line.saved_.data(), &before, sizeof(before));
    // Raw: no byte turned into another (no CR to LF), none taken as a control, no echo, no flow
    // control; a parity error is dropped by the receiver rather than read as a byte.
    termios raw{};
    raw.c_cflag = CREAD | CLOCAL | sizeOf(serial.dataBits) | (serial.stopBits == 2 ? CSTOPB : 0U);
    if (serial.parity != Parity::None) {
        raw.c_cflag |= PARENB | (serial.parity == Parity::Odd ? PARODD : 0U);
        raw.c_iflag = INPCK;
    }
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    const speed_t speed = speedOf(serial.baud);
    if (speed == B0 || ::cfsetispeed(&raw, speed) != 0 || ::cfsetospeed(&raw, speed) != 0 ||
        ::tcsetattr(descriptor, TCSANOW, &raw) != 0) {
        error = "the port refuses " + describeSerial(serial);
        if (speed != B0) {
            error += " (" + systemFailure() + ")";
        }
        ::tcsetattr(descriptor, TCSANOW, &before);
        ::close(descriptor);
        line.saved_.clear();
        return line;
    }
    line.kind_ = Kind::Serial;
    line.handle_ = descriptor;
    return line;
}

long ByteLine::readSerial(std::span<std::uint8_t> into, std::uint32_t waitMillis) {
    const int descriptor = static_cast<int>(handle_);
    std::uint32_t left = waitMillis;
    for (;;) {
        const std::uint32_t wait = std::min(left, waitSlice);
        pollfd entry{.fd = descriptor, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(wait));
        if (ready < 0 && errno != EINTR) {
            failure_ = systemFailure();
            return lineFailed;
        }
        if (ready > 0) {
            if ((entry.revents & POLLIN) == 0) {
                failure_ = "the port was hung up";
                return lineFailed;
            }
            const ssize_t got = ::read(descriptor, into.data(), into.size());
            if (got > 0) {
                return static_cast<long>(got);
            }
            if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                failure_ = got == 0 ? std::string("the port was hung up") : systemFailure();
                return lineFailed;
            }
        }
        left -= std::min(left, wait);
        if (left == 0 || interrupted() || ready < 0) {
            return 0;
        }
    }
}

bool ByteLine::writeSerial(std::span<const std::uint8_t> bytes) {
    const int descriptor = static_cast<int>(handle_);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t put = ::write(descriptor, bytes.data() + sent, bytes.size() - sent);
        if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The port was opened without delay: wait until its buffer takes more.
            pollfd entry{.fd = descriptor, .events = POLLOUT, .revents = 0};
            if (::poll(&entry, 1, 1000) == 0) {
                failure_ = "the port takes no more bytes (a handshake line holds it?)";
                return false;
            }
            continue;
        }
        if (put <= 0) {
            failure_ = systemFailure();
            return false;
        }
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

void ByteLine::close() noexcept {
    if (kind_ == Kind::Serial) {
        const int descriptor = static_cast<int>(handle_);
        if (saved_.size() == sizeof(termios)) {
            termios before{};
            std::memcpy(&before, saved_.data(), sizeof(before));
            ::tcsetattr(descriptor, TCSANOW, &before);
        }
        ::close(descriptor);
    }
    kind_ = Kind::None;
    handle_ = -1;
    saved_.clear();
}

#endif

} // namespace rtuaddr::platform
