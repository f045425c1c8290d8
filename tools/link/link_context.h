// What the link's own files share: the context behind a Link (the libmodbus context of a TCP
// connection, the line the link reads itself, the target, the last transaction id, whether the
// line must settle before the next request, whether it echoes, and the requests whose answers
// may still come), the error of the last libmodbus call, and one request run with its retries.
// Only link/ includes it.
#pragma once

#include "link/line_echo.h"
#include "link/modbus_link.h"
#include "platform/line_io.h"
#include "platform/modbus_context.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace rtuaddr::link {

// A request on an RTU line that got no answer in its time: its frame and when it was sent.  Its
// answer may still come, and on an RTU line no answer names the request it answers.
struct PendingRequest {
    std::vector<std::uint8_t> sent;
    std::chrono::steady_clock::time_point sentAt;
};

struct LinkContext {
    platform::ModbusContext modbus; // over Modbus TCP only
    platform::ByteLine line;        // the serial port, or the TCP connection's socket
    ground::LinkTarget target;
    std::uint16_t transaction = 0; // of the last Modbus TCP request
    // After a timeout or a bad answer the line may still carry bytes of it: before the next
    // request they are discarded until the line has been quiet up to quietUntil.
    bool unsettled = false;
    std::chrono::steady_clock::time_point quietUntil;
    // The line is out of phase while a request that timed out may still be answered (RTU): oldest first.
    std::vector<PendingRequest> pending;
    std::uint32_t lateMs = 0;          // the latest answer seen late since the last request's result
    std::uint16_t phaseMark = 0;       // the data of the last check that the line is in phase
    LineEcho echo = LineEcho::Unknown; // what the answers so far, or --echo, told of the line's echo
};

// The error behind the last libmodbus call that returned -1, from errno.
[[nodiscard]] ground::LinkError lastError();

// Runs one request PDU for a station, again after a timeout or a bad answer as often as the
// retries allow; answer gets the PDU of the answer that came (an exception's too).
[[nodiscard]] ground::LinkError runRequest(LinkContext &context, std::uint8_t station,
                                           const std::vector<std::uint8_t> &request, std::vector<std::uint8_t> &answer);

} // namespace rtuaddr::link
