// Each tag's values from the answers of one scan: the registers or bits of every request copied
// into the tags it serves, once, and decoded into typed values that are turned into text only
// where they are printed.
#pragma once

#include "ground/link_types.h"
#include "messages/device_messages.h"
#include "plan/request_plan.h"
#include "plan/value_codec.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace rtuaddr::plan {

// The answer to one request of a plan: its registers (0x03, 0x04) or bits (0x01, 0x02), quantity
// of them, or the link's error.
struct RequestResult {
    ground::LinkError error;
    std::vector<std::uint16_t> registers;
    std::vector<std::uint8_t> bits;
    std::chrono::system_clock::time_point at; // when the answer came, or the request failed
};

// A tag's values as read, typed: its type and byte order and the registers that hold the values
// one after the other (a bit's value as one word, 0 or 1).  Their text is made where they are
// printed (valueTexts), so that a poll compares what the device holds and writes only what changed.
struct TagReading {
    bool ok = false;
    std::string error; // why the tag was not read
    ground::ValueType type = ground::ValueType::Int16;
    ByteOrder order = ByteOrder::Abcd;
    std::uint32_t registersPerValue = 0; // 0: a bit
    std::vector<std::uint16_t> words;
    std::optional<Scaling> scaling;           // the tag's: its values' texts are engineering values
    std::vector<std::uint16_t> raw;           // the registers (or bits, 0 or 1) the values were taken from
    std::chrono::system_clock::time_point at; // when the last of its answers came
};

// The two readings hold the same values (or fail the same way), whenever they were taken.
[[nodiscard]] bool sameValues(const TagReading &a, const TagReading &b);

// The values of a reading as text: "-5", "1.5", "nan", a string's characters; a scaled tag's
// engineering values (raw x scale + offset).
[[nodiscard]] std::vector<std::string> valueTexts(const TagReading &reading);

// The values of every tag from the results of one scan, results[r] answering plan.requests[r].
// Each request's words go to the tags it lists, so the work grows with the tags and the
// requests, not with their product.  A tag that a failed request serves gets that request's
// error (the first failed one, in the plan's order).
[[nodiscard]] std::vector<TagReading> tagReadings(const RequestPlan &plan, const std::vector<RequestResult> &results,
                                                  const ground::LinkTarget &target, ByteOrder order);

// The subject of a request, for the messages of the link.
[[nodiscard]] messages::RequestSubject subjectOf(const Request &request);

} // namespace rtuaddr::plan
