// The device link: the one module that talks to libmodbus.  It opens a Modbus RTU line or a
// Modbus TCP connection with explicit timeouts, sends one request at a time, checks every
// result and hands errors back as values in the device's words: the exception code, a timeout,
// a bad CRC, a lost line.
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
};

struct LinkError {
    LinkFault fault = LinkFault::None;
    std::uint8_t exception = 0; // the exception code, for LinkFault::Exception
    std::string detail;         // libmodbus's words for the error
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

} // namespace rtuaddr::cli
