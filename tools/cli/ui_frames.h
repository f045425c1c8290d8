// The page's frame view: a request and its answer as the bytes on the line, in hex ("01 03 00 00
// 00 0A C5 CD"), rebuilt from the plan and from what the client checked and handed back.
#pragma once

#include "plan/request_plan.h"
#include "plan/tag_values.h"

#include <string>

namespace rtuaddr::cli {

// The request's frame: the station and PDU with the CRC on RTU (mbap false), behind the MBAP
// header on TCP (the transaction number is the client's own and not known here: shown as 0).
[[nodiscard]] std::string sentFrameText(const plan::Request &request, bool mbap);

// The answer's frame, in the same form: its data, or the exception.
[[nodiscard]] std::string answerFrameText(const plan::Request &request, const plan::RequestResult &result, bool mbap);

} // namespace rtuaddr::cli
