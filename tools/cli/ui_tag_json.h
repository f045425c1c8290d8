// What the page's device shows of a tag beyond its value: whether it can be written from the page,
// and its value in each of the four byte orders, as read --all-orders shows them.
#pragma once

#include "messages/json.h"
#include "plan/request_plan.h"
#include "plan/tag_values.h"

#include <string>

namespace rtuaddr::cli {

// Why a tag has no write on the page: its area cannot be written (input registers, discrete
// inputs), or the list marks it Read Only; empty when it can be written.
[[nodiscard]] std::string unwritableReason(const plan::PlanTag &tag, const plan::TagPlace &place);

// A tag of registers, whose value the four byte orders read differently.
[[nodiscard]] bool ordersApply(const plan::PlanTag &tag, const plan::TagPlace &place);

// A double that reads back as itself ("%.17g").
[[nodiscard]] std::string exactText(double value);

// The tag's registers ("raw", in hex) and its value in each of the four orders ("orders").
void addAllOrders(messages::JsonObject &object, const plan::TagReading &reading);

} // namespace rtuaddr::cli
