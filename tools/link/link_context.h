// What the link's own files share: the context behind a Link (the libmodbus context, the target,
// the last transaction id and whether the line must settle before the next request), the error
// of the last libmodbus call, and one request run with its retries.  Only link/ includes it.
#pragma once

#include "link/modbus_link.h"
#include "platform/modbus_context.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace rtuaddr::cli {

struct LinkContext {
    ModbusContext modbus;
    LinkTarget target;
    std::uint16_t transaction = 0; // of the last Modbus TCP request
    // After a timeout or a bad answer the line may still carry bytes of it: before the next
    // request they are discarded until the line has been quiet up to quietUntil.
    bool unsettled = false;
    std::chrono::steady_clock::time_point quietUntil;
};

// The error behind the last libmodbus call that returned -1, from errno.
[[nodiscard]] LinkError lastError();

// Runs one request PDU for a station, again after a timeout or a bad answer as often as the
// retries allow; answer gets the PDU of the answer that came (an exception's too).
[[nodiscard]] LinkError runRequest(LinkContext &context, std::uint8_t station, const std::vector<std::uint8_t> &request,
                                   std::vector<std::uint8_t> &answer);

} // namespace rtuaddr::cli
