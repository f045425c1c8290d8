#include "link/line_phase.h"

#include "protocol/crc.h"
#include "protocol/frames.h"
#include "protocol/function_codes.h"
#include "protocol/transport.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace rtuaddr::link {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;

namespace {

using Clock = std::chrono::steady_clock;

// A request pending longer than this is given up on: its answer is taken never to come.  Ten
// timeouts, and at least 5 s, is far beyond any device that answers at all.
constexpr std::uint32_t pendingHorizonMs = 5000;
constexpr std::size_t maxPending = 16;

std::uint32_t millisSince(Clock::time_point when) {
    const auto past = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - when).count();
    return past > 0 ? static_cast<std::uint32_t>(past) : 0;
}

std::span<const std::uint8_t> pduOf(std::span<const std::uint8_t> adu) {
    return adu.subspan(1, adu.size() - 1 - crcBytes);
}

// The pending request that the whole frame answers (its exception too), the oldest first.
std::optional<std::size_t> pendingAnswered(const LinkContext &context, std::span<const std::uint8_t> frame) {
    for (std::size_t i = 0; i < context.pending.size(); ++i) {
        const std::vector<std::uint8_t> &sent = context.pending[i].sent;
        const LinkError error = checkRtuAnswer(sent[0], pduOf(sent), frame);
        if (!error.failed() || error.fault == LinkFault::Exception) {
            return i;
        }
    }
    return std::nullopt;
}

// A late answer to pending request i came now: that request and those before it are done.
void takeLate(LinkContext &context, std::size_t i) {
    context.lateMs = std::max(context.lateMs, millisSince(context.pending[i].sentAt));
    context.pending.erase(context.pending.begin(), context.pending.begin() + static_cast<std::ptrdiff_t>(i) + 1);
}

// Whether an exception from the station to this function could be a pending request's.
bool exceptionIsAmbiguous(const LinkContext &context, std::span<const std::uint8_t> sent) {
    return std::any_of(context.pending.begin(), context.pending.end(), [&](const PendingRequest &pending) {
        const bool same = std::equal(pending.sent.begin(), pending.sent.end(), sent.begin(), sent.end());
        return !same && pending.sent[0] == sent[0] && pending.sent[1] == sent[1];
    });
}

} // namespace

// Whether the normal answers of two RTU requests could be the same bytes: the same station and
// function, answers of one length, and for a write the same fields repeated.  Not for the same
// request sent again, whose answer is right whichever try it answers.
bool confusable(std::span<const std::uint8_t> one, std::span<const std::uint8_t> other) {
    if (std::equal(one.begin(), one.end(), other.begin(), other.end())) {
        return false;
    }
    if (one.size() < 4 || other.size() < 4 || one[0] != other[0] || one[1] != other[1]) {
        return false;
    }
    const std::span<const std::uint8_t> first = pduOf(one);
    const std::span<const std::uint8_t> second = pduOf(other);
    const std::size_t length = answerPduLength(first);
    if (length != answerPduLength(second)) {
        return false;
    }
    switch (one[1]) {
    case function::readCoils:
    case function::readDiscreteInputs:
    case function::readHoldingRegisters:
    case function::readInputRegisters:
        return true;
    case function::writeSingleCoil:
    case function::writeSingleRegister:
    case function::writeMultipleCoils:
    case function::writeMultipleRegisters:
    case function::maskWriteRegister:
    case function::diagnostics:
        // The answer repeats the request's first fields.
        return first.size() >= length && second.size() >= length &&
               std::equal(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(length), second.begin());
    default:
        return true;
    }
}

void forgetOldPending(LinkContext &context) {
    const std::uint32_t horizon = std::max(pendingHorizonMs, 10 * context.target.timeoutMs);
    std::erase_if(context.pending,
                  [&](const PendingRequest &pending) { return millisSince(pending.sentAt) > horizon; });
}

// Looks through the bytes discarded so far, as they come, for whole answers to pending
// requests; the bytes up to the end of each one found are dropped.
void findLateAnswers(LinkContext &context, std::vector<std::uint8_t> &bytes) {
    for (std::size_t at = 0; at + 4 <= bytes.size() && !context.pending.empty();) {
        const std::span<const std::uint8_t> rest = std::span(bytes).subspan(at);
        const std::size_t length = rtuAnswerLength(rest);
        if (length != 0 && length <= rest.size() && crcHolds(rest.first(length))) {
            if (const auto i = pendingAnswered(context, rest.first(length))) {
                takeLate(context, *i);
                bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
                at = 0;
                continue;
            }
        }
        ++at;
    }
}

// On an RTU line, whether the whole frame at the start of answer is a late answer to a pending
// request rather than this one's: then it is dropped and the wait goes on.
bool dropPendingAnswer(LinkContext &context, std::span<const std::uint8_t> request, std::vector<std::uint8_t> &answer,
                       std::size_t length, std::uint8_t station) {
    if (transportOf(context.target.transport).mbap || context.pending.empty() || length < 4 ||
        !crcHolds(std::span(answer).first(length))) {
        return false;
    }
    const std::span<const std::uint8_t> frame = std::span(answer).first(length);
    const LinkError own = checkRtuAnswer(station, request, frame);
    if (!own.failed() || own.fault == LinkFault::Exception) {
        return false;
    }
    const auto i = pendingAnswered(context, frame);
    if (!i) {
        return false;
    }
    takeLate(context, *i);
    answer.erase(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(length));
    return true;
}

// What a request's outcome tells of the phase of an RTU line.
void notePhase(LinkContext &context, const LinkError &error, const std::vector<std::uint8_t> &sent,
               Clock::time_point sentAt) {
    const bool answered = !error.failed() || error.fault == LinkFault::Exception;
    if (answered && !(error.fault == LinkFault::Exception && exceptionIsAmbiguous(context, sent))) {
        context.pending.clear(); // the device answered this one: it will answer none before it
        return;
    }
    if (error.fault == LinkFault::Timeout || error.fault == LinkFault::Exception) {
        context.pending.push_back({.sent = sent, .sentAt = sentAt});
        if (context.pending.size() > maxPending) {
            context.pending.erase(context.pending.begin());
        }
    }
}

} // namespace rtuaddr::link
