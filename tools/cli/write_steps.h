// The steps of a write plan on a link: what each sends, and what became of the tags it writes.
#pragma once

#include "link/modbus_link.h"
#include "messages/device_messages.h"
#include "plan/write_plan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rtuaddr::cli {

// What became of one tag: sent or not, its request's function and frame, the failure, the
// value read back.
struct TagOutcome {
    bool sent = false;
    std::uint8_t function = 0;
    std::string frame;
    std::string error;
    std::string warning;
    std::string bitWrite; // "read-modify-write" where the bit was written so
    std::string readBack;
    bool verified = false;
};

// The request of a step as a link failure names it, sent with function.
[[nodiscard]] messages::RequestSubject subjectOf(const plan::WriteStep &step, std::uint8_t function);

// The PDU of a step; for a bit written by reading its register, the read.
[[nodiscard]] std::vector<std::uint8_t> stepPdu(const plan::WriteStep &step);

// Sends one step; outcome gets the function used and a warning where the bit write fell back.
[[nodiscard]] ground::LinkError sendStep(link::LinkContext &link, const plan::WriteStep &step,
                                         const plan::WriteChoices &choices, const ground::LinkTarget &target,
                                         TagOutcome &outcome);

} // namespace rtuaddr::cli
