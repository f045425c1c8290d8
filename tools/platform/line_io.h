// The lines whose bytes the tool reads and writes itself, the same on Linux and Windows: a serial
// port that it opens and sets (a tty set raw with termios; a COM port opened with CreateFile and
// set with SetCommState), or the socket of a Modbus TCP connection that libmodbus made.  The
// client, the bus probe and the simulator read each frame through these, so that one deadline
// bounds the whole answer however its bytes come, and every byte is seen: an echo, noise, a late
// answer.
#pragma once

#include "ground/serial_settings.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::platform {

class ByteLine {
public:
    ByteLine() = default;
    ~ByteLine();
    ByteLine(ByteLine &&other) noexcept;
    ByteLine &operator=(ByteLine &&other) noexcept;
    ByteLine(const ByteLine &) = delete;
    ByteLine &operator=(const ByteLine &) = delete;

    // Opens the serial port the user named ("COM12" opens as "\\.\COM12" on Windows) at the
    // settings, raw: every byte as it comes, none added or taken away.  Its settings are put back
    // when it closes.  An unopened line when it cannot be opened, and error the reason in words.
    [[nodiscard]] static ByteLine openSerial(std::string_view port, const ground::SerialSettings &serial,
                                             std::string &error);

    // The connected socket of a Modbus TCP link; it stays its owner's to close.
    [[nodiscard]] static ByteLine ofSocket(std::intptr_t socket);

    [[nodiscard]] bool isOpen() const noexcept { return kind_ != Kind::None; }
    [[nodiscard]] bool isSerial() const noexcept { return kind_ == Kind::Serial; }

    // Reads what comes within waitMillis, at most into.size() bytes, as soon as some are there:
    // the count; 0 when none came in time (or Ctrl-C broke the wait); lineFailed when the line
    // failed or the other end closed it (failure() says which).
    [[nodiscard]] long read(std::span<std::uint8_t> into, std::uint32_t waitMillis);
    static constexpr long lineFailed = -1;

    // Writes every byte, waiting while the line's buffer is full: false when the line failed.
    [[nodiscard]] bool write(std::span<const std::uint8_t> bytes);

    // Appends what has come and is waiting now, without waiting for more, up to limit bytes in all:
    // false when the line failed.
    [[nodiscard]] bool drain(std::vector<std::uint8_t> &into, std::size_t limit);

    // Why the last read or write failed, in words.
    [[nodiscard]] const std::string &failure() const noexcept { return failure_; }

    // Puts a serial port's settings back and closes it; forgets a socket.
    void close() noexcept;

private:
    enum class Kind : std::uint8_t { None, Serial, Socket };
    Kind kind_ = Kind::None;
    std::intptr_t handle_ = -1;           // a file descriptor, a Windows HANDLE or SOCKET
    std::vector<std::uint8_t> saved_;     // the serial port's settings before it was opened
    std::uint32_t setWait_ = 0xFFFFFFFFU; // on Windows, the read wait last set on the port
    std::string failure_;

    [[nodiscard]] long readSerial(std::span<std::uint8_t> into, std::uint32_t waitMillis);
    [[nodiscard]] long readSocket(std::span<std::uint8_t> into, std::uint32_t waitMillis);
    [[nodiscard]] bool writeSerial(std::span<const std::uint8_t> bytes);
};

} // namespace rtuaddr::platform
