// What the device link is told and what it answers: where it talks (a serial line, a Modbus TCP
// host, or a serial device server passing RTU frames over TCP, with its timeouts and whether the
// line echoes) and what went wrong with a request, in the device's words.
#pragma once

#include "ground/serial_settings.h"

#include <cstdint>
#include <string>

namespace rtuaddr::ground {

enum class LinkFault : std::uint8_t {
    None,
    Open,        // the port or host could not be opened
    Timeout,     // no answer within the response timeout
    BadCrc,      // an answer whose CRC is wrong
    BadResponse, // an answer that is not a valid response to the request
    Exception,   // the device answered with an exception code
    LineLost,    // the port or connection went away
    Refused,     // not sent: libmodbus refused the request (a station outside 1 to 247)
    Echo,        // the answer is the request itself: the line echoes what is sent (--echo off)
    EchoOnly,    // the request's echo came back and no device's answer behind it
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

// How the device is reached; protocol/transport.h holds what each means for the frames.
enum class Transport : std::uint8_t {
    Rtu,        // a serial line: station, PDU, CRC
    Tcp,        // Modbus TCP: the MBAP header and the PDU over a TCP connection
    RtuOverTcp, // RTU frames, CRC and all, over a TCP connection (a serial device server)
};

// --echo: whether the line gives back what is sent (a two-wire RS-485 adapter that hears itself).
enum class EchoMode : std::uint8_t {
    Auto, // found out from the answers, asked before the first write whose answer could be an echo
    On,   // every request's echo is dropped from its answer
    Off,  // the line is taken as clean
};

struct LinkTarget {
    Transport transport = Transport::Rtu;
    std::string port; // serial port, passed to libmodbus as given
    std::string host; // host of Modbus TCP or of the serial device server
    std::uint32_t tcpPort = 502;
    SerialSettings serial;
    std::uint32_t timeoutMs = 1000;
    std::uint32_t retries = 0; // further tries after a timeout or a bad answer, each at once
    EchoMode echo = EchoMode::Auto;
};

} // namespace rtuaddr::ground
