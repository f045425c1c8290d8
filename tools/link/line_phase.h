// The phase of an RTU line.
//
// On an RTU line no answer names the request it answers, so after a timeout the line is out of
// phase: the device may still answer, however late.  Each request that timed out stays pending
// until an answer shows the line in phase again (the device answers in order, so its answer to a
// later request means it will not answer the earlier ones).  While one is pending, a whole answer
// to it that comes is discarded as late and its lateness kept for the message; and a request
// whose answer could not be told from a pending one's (the same station, function and length)
// is sent only after an answer that can: a diagnostics echo (0x08) with data of its own, whose
// answer, or exception, no earlier request's can be.  The same holds behind a serial device
// server (RTU over TCP); over Modbus TCP the transaction id names the request.
#pragma once

#include "link/link_context.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rtuaddr::link {

// Whether the normal answers of two RTU requests could be the same bytes: the same station and
// function, answers of one length, and for a write the same fields repeated.  Not for the same
// request sent again, whose answer is right whichever try it answers.
[[nodiscard]] bool confusable(std::span<const std::uint8_t> one, std::span<const std::uint8_t> other);

// Gives up on the requests pending longer than ten timeouts, and at least 5 s.
void forgetOldPending(LinkContext &context);

// Looks through the bytes discarded so far, as they come, for whole answers to pending
// requests; the bytes up to the end of each one found are dropped.
void findLateAnswers(LinkContext &context, std::vector<std::uint8_t> &bytes);

// Whether the whole frame at the start of answer is a late answer to a pending request rather
// than this one's: then it is dropped and the wait goes on.
[[nodiscard]] bool dropPendingAnswer(LinkContext &context, std::span<const std::uint8_t> request,
                                     std::vector<std::uint8_t> &answer, std::size_t length, std::uint8_t station);

// What a request's outcome tells of the phase: an answer that can only be this request's
// clears the pending requests; a timeout, or an exception that could be an earlier one's, makes
// this one pending.
void notePhase(LinkContext &context, const ground::LinkError &error, const std::vector<std::uint8_t> &sent,
               std::chrono::steady_clock::time_point sentAt);

} // namespace rtuaddr::link
