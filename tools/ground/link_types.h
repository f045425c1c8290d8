// What the device link is told and what it answers: where it talks (a serial line or a Modbus TCP
// host, with its timeouts) and what went wrong with a request, in the device's words.
#pragma once

#include "ground/serial_settings.h"

#include <cstdint>
#include <string>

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
    // An answer of an earlier request that had timed out came while this one was made, this long
    // after its request was sent: it was discarded, never taken for this request's.  0 when none.
    std::uint32_t lateMs = 0;
    [[nodiscard]] bool failed() const { return fault != LinkFault::None; }
};

struct LinkTarget {
    bool tcp = false;
    std::string port; // serial port, passed to libmodbus as given
    std::string host; // Modbus TCP host
    std::uint32_t tcpPort = 502;
    SerialSettings serial;
    std::uint32_t timeoutMs = 1000;
    std::uint32_t retries = 0; // further tries after a timeout or a bad answer, each at once
};

} // namespace rtuaddr::cli
