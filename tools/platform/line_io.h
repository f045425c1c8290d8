// The client's raw reads and writes on the descriptor of an open line: a serial port's file
// descriptor or a TCP socket.  The link reads each answer itself through these, so that one
// deadline bounds the whole answer however its bytes come.  On Windows a serial port is no
// descriptor: there only sockets are read this way (hasRawSerial tells).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rtuaddr::cli {

// True where a serial port's descriptor can be read and written with these (not on Windows).
[[nodiscard]] bool hasRawSerial();

// Waits up to millis for bytes: 1 when some can be read, 0 when none came in time (or Ctrl-C
// broke the wait), -1 when the descriptor failed or was closed.
[[nodiscard]] int waitForBytes(int descriptor, bool socket, std::uint32_t millis);

// Reads what has come, at most into.size() bytes: the count, 0 when the peer closed the line, -1
// on an error, nothingYet when there was nothing after all.
inline constexpr long nothingYet = -2;
[[nodiscard]] long readBytes(int descriptor, bool socket, std::span<std::uint8_t> into);

// Writes every byte, waiting while the line's buffer is full: false when the line failed.
[[nodiscard]] bool writeBytes(int descriptor, bool socket, std::span<const std::uint8_t> bytes);

} // namespace rtuaddr::cli
