// The messages of the device link: what went wrong with a request, in the device's words (the
// exception code and its name, a timeout, a bad CRC, a lost line), for the data it asked for.
#pragma once

#include "ground/link_types.h"
#include "protocol/modbus_map.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rtuaddr::messages {

// What a request asked for, to name it in a message.
struct RequestSubject {
    std::uint8_t station;
    std::uint8_t function;
    const protocol::ModbusArea *area;
    std::uint32_t firstReference; // reference numbers: 40101
    std::uint32_t lastReference;
};

// "the device has no holding register 40101 (exception 02, illegal data address)",
// "no answer from station 7 within 1000 ms (timeout)", ...
[[nodiscard]] std::string describeLinkError(const ground::LinkError &error, const RequestSubject &subject,
                                            const ground::LinkTarget &target);

// When an answer of an earlier request came late while this one was made (error.lateMs): how
// late, and the --timeout that would catch it; empty otherwise.  describeLinkError appends it.
[[nodiscard]] std::string describeLateAnswer(const ground::LinkError &error, const ground::LinkTarget &target);

// Why the line could not be opened: "cannot open /dev/ttyUSB0: No such file or directory".
[[nodiscard]] std::string describeOpenError(const ground::LinkError &error, const ground::LinkTarget &target);

// HOST:PORT as the user writes it, an IPv6 address in brackets: "127.0.0.1:1502", "[::1]:1502".
[[nodiscard]] std::string tcpEndpoint(std::string_view host, std::uint32_t port);

// The port or the host and port as given: "/dev/ttyUSB0", "127.0.0.1:1502".  For a JSON member,
// which the JSON writer escapes.
[[nodiscard]] std::string targetName(const ground::LinkTarget &target);

// targetName escaped for a terminal (terminalText): what the messages and the text lines show, so
// that no byte of --port or --tcp reaches the terminal as a control.
[[nodiscard]] std::string describeTarget(const ground::LinkTarget &target);

// The warning for a station over Modbus TCP, where the station is the unit id: 0 to 247 and 255
// are sent (255 is the usual unit id of a device addressed by IP, 0 the broadcast address of a
// gateway's serial line), 248 to 254 are not.  Empty for 1 to 247 and 255.
[[nodiscard]] std::string tcpStationWarning(std::uint32_t station);

// Why write sends nothing to the station, in the words of the transport: a broadcast on a serial
// line (every device would take the write and none would answer), a station outside 1 to 247, or
// a unit id that Modbus TCP does not send.  Empty when the write is sent.
[[nodiscard]] std::string unsentWriteReason(std::uint32_t station, bool tcp);

} // namespace rtuaddr::messages
