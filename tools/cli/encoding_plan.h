// What encode shows of the requests that read an encoded address at the driver's serial settings:
// the plan, as text or as members of its JSON object, with the mbpoll commands.
#pragma once

#include "address/address_encoding.h"
#include "cli/commands.h"
#include "plan/request_plan.h"

#include <cstdint>

namespace rtuaddr::cli {

// The plan of one encoded address, as encode and lint --json show it: the requests that read
// count items of the data type at the driver's serial settings.
[[nodiscard]] plan::RequestPlan encodingPlan(const EncodedAddress &encoded, std::uint8_t dataType, std::uint32_t count);

// The plan of an encoded address in encode's text: each request and its mbpoll command, the
// reason it is not read, a station warning.
void writeEncodingPlan(const Io &io, const plan::RequestPlan &plan);

// The same as members of the "modbus" object: quantity (what the plan reads in all), mbpoll (its
// first command), requests, and notRead and warning where they apply.
void addEncodingPlanJson(messages::JsonObject &modbus, const plan::RequestPlan &plan);

} // namespace rtuaddr::cli
