// What the device commands need from the operating system, kept in one place so that the rest
// of the link builds the same on Linux and Windows: whether a stream is a terminal, sleeping,
// and Ctrl-C.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::platform {

[[nodiscard]] bool isTerminal(std::FILE *stream);

// The name under which Windows opens a serial port: "COM1" to "COM9" open as they are, but from
// COM10 on only the device-namespace form "\\.\COM10" opens, so a plain "COMn" (any case) gets
// that prefix.  Every other name, and a name that already has the prefix, is kept.
[[nodiscard]] std::string windowsSerialName(std::string_view port);

// Forgets the error of earlier calls, just before libmodbus opens a TCP connection.
void clearOpenError();

// Why libmodbus could not open the connection: the text of errno where libmodbus set it.  On
// Windows libmodbus leaves errno alone when connect fails, so an errno still clear means the
// reason is the system's own last error (windowsErrorText).  When
// neither tells (a refused TCP connection on Windows shows only as no answer before the timeout),
// the text is the caller's fallback.
[[nodiscard]] std::string openErrorText(std::string_view fallback);

#ifdef _WIN32
// A Windows error code in words: the codes a port, a connection or a file gives most often in
// the tool's own words, any other in the system's (FormatMessage), or "Windows error N".  Never
// the C run-time's strerror, which has no words for the codes it does not know.
[[nodiscard]] std::string windowsErrorText(std::uint32_t code);
#endif

// Sleeps for the time given, or until Ctrl-C.
void sleepMillis(std::uint32_t millis);

// Ctrl-C (and a termination request) sets a flag instead of ending the program.
void catchInterrupt();
// Ctrl-C, or the stop of the calling thread's work.
[[nodiscard]] bool interrupted();
// A stop for the work of the calling thread alone (a scan that the page cancels): when it is set,
// interrupted() and sleepMillis answer to it on this thread as to Ctrl-C.  nullptr takes it away.
void setThreadStop(const std::atomic<bool> *stop);

// Waits up to waitMillis until one of the sockets can be read: ready[i] tells which.  The result
// is the number ready, 0 when none came in time, -1 when waiting failed.
[[nodiscard]] int waitForSockets(const std::vector<int> &sockets, std::vector<bool> &ready, std::uint32_t waitMillis);

void closeSocket(int socket);

// A pipe as two streams, its read end and its write end, each closed with std::fclose; false when
// the system gives none.  Binary on Windows, so the lines read are the lines written.
[[nodiscard]] bool openPipe(std::FILE *&readEnd, std::FILE *&writeEnd);

// Fills bytes from the operating system's random source (getrandom, or the CRT's rand_s on
// Windows); false when it cannot.
[[nodiscard]] bool randomBytes(std::span<std::uint8_t> bytes);

// The machine's serial ports by the names the device commands open: on Linux the /dev/tty*
// devices that have a driver behind them (a UART that is there, USB and ACM adapters), on
// Windows the COM ports the system knows.  Sorted.
[[nodiscard]] std::vector<std::string> serialPortNames();

// Opens the URL in the user's default browser (xdg-open; the shell on Windows), without waiting
// for it; false when no browser could be started.
[[nodiscard]] bool openInBrowser(const std::string &url);

} // namespace rtuaddr::platform
