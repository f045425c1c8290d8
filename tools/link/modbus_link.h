// The device link: the one module that talks to libmodbus.  It opens a Modbus RTU line or a
// Modbus TCP connection through libmodbus, sends one request at a time and reads its answer
// whole within one deadline (--timeout plus the time the frames take at the line's rate), checks
// every answer against its request and hands errors back as values in the device's words: the
// exception code, a timeout, a bad CRC, an echo, an answer to another request, a lost line.
// After a timeout or a bad answer the line is settled before the next request: whatever comes
// is discarded until the line has been quiet (on an RTU line for the timeout again after a
// timeout, so that a late answer is never taken for the next request's).
#pragma once

#include "plan/serial_line.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rtuaddr::cli {

enum class LinkFault : std::uint8_t {
    None,
    Open,        // the port or host could not be opened
    Timeout,     // no answer within the response timeout
    BadCrc,      // an answer whose CRC is wrong
    BadResponse, // an answer that is not a valid response to the request
    Exception,   // the device answered with an exception code
    LineLost,    // the port or connection went away
    Refused,     // not sent: libmodbus refused the request (a station outside 1 to 247)
    Echo,        // the answer is the request itself: the line echoes what is sent
    OtherAnswer, // over Modbus TCP, an answer with another request's transaction id
    WrongUnit,   // over Modbus TCP, an answer from another unit id than the one asked
};

struct LinkError {
    LinkFault fault = LinkFault::None;
    std::uint8_t exception = 0; // the exception code, for LinkFault::Exception
    std::string detail;         // what was wrong, in words: "CRC 0x1234, the bytes give 0x4321"
    [[nodiscard]] bool failed() const { return fault != LinkFault::None; }
};

struct LinkTarget {
    bool tcp = false;
    std::string port; // serial port, passed to libmodbus as given
    std::string host; // Modbus TCP host
    std::uint32_t tcpPort = 502;
    SerialSettings serial;
    std::uint32_t timeoutMs = 1000;
    std::uint32_t retries = 0; // further tries after a timeout or a bad answer
};

struct LinkContext;
struct LinkContextDeleter {
    void operator()(LinkContext *context) const;
};
using Link = std::unique_ptr<LinkContext, LinkContextDeleter>;

struct OpenedLink {
    Link link;
    LinkError error;
};

[[nodiscard]] OpenedLink openLink(const LinkTarget &target);

// Closes and opens the line again, after it was lost.
[[nodiscard]] LinkError reopenLink(LinkContext &context);

// Reads quantity coils (0x01) or discrete inputs (0x02) into bits, or holding (0x03) or input
// (0x04) registers into registers.
[[nodiscard]] LinkError readBits(LinkContext &context, std::uint8_t station, std::uint8_t function, std::uint32_t start,
                                 std::uint32_t quantity, std::vector<std::uint8_t> &bits);
[[nodiscard]] LinkError readRegisters(LinkContext &context, std::uint8_t station, std::uint8_t function,
                                      std::uint32_t start, std::uint32_t quantity,
                                      std::vector<std::uint16_t> &registers);

// Writes coils (0x05 for one, 0x0F for more), holding registers (0x06 for one, 0x10 for more),
// or the bits of a holding register through a mask (0x16: (register AND andMask) OR orMask).
[[nodiscard]] LinkError writeCoils(LinkContext &context, std::uint8_t station, std::uint32_t start,
                                   const std::vector<std::uint8_t> &bits);
[[nodiscard]] LinkError writeRegisters(LinkContext &context, std::uint8_t station, std::uint32_t start,
                                       const std::vector<std::uint16_t> &registers);
[[nodiscard]] LinkError maskWriteRegister(LinkContext &context, std::uint8_t station, std::uint32_t address,
                                          std::uint16_t andMask, std::uint16_t orMask);

// The same writes with the function the caller names, whatever the count: coils with 0x05 (one
// coil) or 0x0F, registers with 0x06 (one register) or 0x10, for devices that take only one of them.
[[nodiscard]] LinkError writeCoilsWith(LinkContext &context, std::uint8_t station, std::uint8_t function,
                                       std::uint32_t start, const std::vector<std::uint8_t> &bits);
[[nodiscard]] LinkError writeRegistersWith(LinkContext &context, std::uint8_t station, std::uint8_t function,
                                           std::uint32_t start, const std::vector<std::uint16_t> &registers);

} // namespace rtuaddr::cli
