// A read request as plan --json and the page's plan show it: the members both give, in one order,
// so that a script reads one shape; each adds what is its own around them.
#pragma once

#include "messages/json.h"
#include "plan/request_plan.h"

namespace rtuaddr::cli {

// station, function, area, start, quantity, firstReference and lastReference.
void addRequestMembers(messages::JsonObject &object, const plan::Request &request);

} // namespace rtuaddr::cli
