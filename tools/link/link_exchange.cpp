// One request and its answer on the line: the line settled first where a failure left it
// unsettled, the request's frame written, and its answer read whole within one deadline and
// checked against it.
//
// On an RTU line the phase after a timeout is link/line_phase.h's: late answers to pending
// requests are discarded, and a request that could be taken for one waits for a check.
//
// A line whose RS-485 adapter hears itself gives back every request before its answer: the
// echo is cut off the answer (link/line_echo.h), and an echo with no answer behind it is never
// taken for one.
#include "ground/serial_settings.h"
#include "link/line_phase.h"
#include "link/link_context.h"
#include "platform/deadline.h"
#include "platform/line_io.h"
#include "platform/platform.h"
#include "protocol/crc.h"
#include "protocol/frames.h"
#include "protocol/function_codes.h"
#include "protocol/limits.h"
#include "protocol/transport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace rtuaddr::link {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::platform;

namespace {

using Clock = std::chrono::steady_clock;

// The silence that ends a burst of bytes: far above 3.5 characters at 1200 baud (32 ms) and the
// latency of USB serial adapters, which deliver an answer in bursts (16 ms).
constexpr auto quietGap = std::chrono::milliseconds(50);

// The time n characters take on the serial line, where there is one (behind a serial device
// server too, at the rate --baud gives); nothing over Modbus TCP.
Clock::duration frameTime(const LinkTarget &target, std::size_t characters) {
    if (!transportOf(target.transport).serialLine) {
        return Clock::duration::zero();
    }
    const auto micros = static_cast<std::int64_t>(characters) * bitsPerCharacter(target.serial) * 1'000'000 /
                        static_cast<std::int64_t>(target.serial.baud);
    return std::chrono::microseconds(micros + 1);
}

// Marks the line as one that may still carry bytes of a failed exchange: the next request waits
// until it has been quiet up to then.
void unsettle(LinkContext &context, Clock::time_point quietUntil) {
    context.unsettled = true;
    context.quietUntil = std::max(context.quietUntil, quietUntil);
}

// Before a request: discards whatever is waiting on the line, and on a line left unsettled every
// byte until it has been quiet up to quietUntil, each byte putting that off by the gap that ends
// a burst.  A line that never goes quiet is given up on after the timeout, and the request is
// sent anyway: its answer will tell.
void settle(LinkContext &context) {
    const Clock::time_point bound =
        std::max(context.quietUntil, Clock::now()) + std::chrono::milliseconds(context.target.timeoutMs) + quietGap;
    std::vector<std::uint8_t> discarded; // the last of them, kept to find late answers in
    std::array<std::uint8_t, maxTcpFrameBytes> chunk{};
    while (Clock::now() < bound) {
        const std::uint32_t wait = context.unsettled ? millisUntil(context.quietUntil) : 0;
        const long got = context.line.read(chunk, wait);
        if (got <= 0) {
            break; // quiet, or the line is gone: the request will say so
        }
        if (discarded.size() > 2 * maxRtuFrameBytes) {
            discarded.erase(discarded.begin(), discarded.end() - static_cast<std::ptrdiff_t>(maxRtuFrameBytes));
        }
        discarded.insert(discarded.end(), chunk.begin(), chunk.begin() + got);
        if (!transportOf(context.target.transport).mbap) {
            findLateAnswers(context, discarded);
        }
        unsettle(context, Clock::now() + quietGap);
    }
    context.unsettled = false;
}

// The length the answer read so far must reach: the frame it announces, or on a line taken as
// clean, while its bytes are the request's own, the whole request (an echo that --echo off does
// not drop).  0 while it cannot be told.
std::size_t answerNeeds(const LinkContext &context, std::span<const std::uint8_t> request,
                        std::span<const std::uint8_t> sent, std::span<const std::uint8_t> answer, bool watchEcho,
                        bool &echo) {
    const TransportRecord &wire = transportOf(context.target.transport);
    const std::size_t framed = answerFrameLength(wire, answer);
    echo = watchEcho && !wire.mbap && echoCanBeTold(request) && !answer.empty() &&
           echoedBytes(sent, answer) == std::min(answer.size(), sent.size());
    return echo ? sent.size() : framed;
}

// Over Modbus TCP, whether the answer carries the transaction id of one of the 16 requests before
// the one sent: a late answer to a request that timed out.
bool isLateAnswer(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> answer) {
    constexpr std::uint32_t lateRequests = 16;
    const std::uint32_t current = (std::uint32_t{sent[0]} << 8U) | sent[1];
    const std::uint32_t carried = (std::uint32_t{answer[0]} << 8U) | answer[1];
    const std::uint32_t back = (current - carried) & 0xFFFFU;
    return back >= 1 && back <= lateRequests;
}

// Reads one whole answer within the deadline.  extra gets the count of bytes that came behind it;
// cut drops the request's echo.
LinkError readAnswer(LinkContext &context, std::uint8_t station, std::span<const std::uint8_t> request,
                     std::span<const std::uint8_t> sent, Clock::time_point sentAt, std::vector<std::uint8_t> &answer,
                     std::size_t &extra, EchoCut &cut) {
    const LinkTarget &target = context.target;
    const TransportRecord &wire = transportOf(target.transport);
    const std::size_t header = wire.pduOffset + wire.trailer; // MBAP header, or station and CRC
    const Clock::time_point base =
        sentAt + frameTime(target, sent.size()) + std::chrono::milliseconds(target.timeoutMs);
    answer.clear();
    std::array<std::uint8_t, maxTcpFrameBytes> chunk{};
    bool echo = false;
    std::size_t needs = 0;
    for (;;) {
        const bool echoPending = cut.pending(answer);
        needs = echoPending ? sent.size()
                            : answerNeeds(context, request, sent, answer, context.echo == LineEcho::Clean, echo);
        if (!echoPending && needs != 0 && answer.size() >= needs && wire.mbap && isLateAnswer(sent, answer)) {
            // The answer to one of the last requests, which timed out: not this one's, and no
            // fault of the device's; the wait for this one's goes on.
            answer.erase(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(needs));
            continue;
        }
        if (!echoPending && needs != 0 && answer.size() >= needs && !echo &&
            dropPendingAnswer(context, request, answer, needs, station)) {
            continue;
        }
        if (!echoPending && needs != 0 && answer.size() >= needs) {
            break;
        }
        if (wire.mbap && needs != 0 && (needs < 8 || needs > maxTcpFrameBytes)) {
            answer.resize(std::min(answer.size(), std::size_t{6}));
            return {.fault = LinkFault::BadResponse,
                    .exception = 0,
                    .detail = joinedText({"an MBAP length of ", std::to_string(needs - 6)})};
        }
        // The whole answer within the timeout and its own time on the line: the longer of the
        // normal answer and the frame the bytes so far announce.  An echo comes back as the
        // request goes out, within the request's own time.
        const std::size_t expected = std::max(header + answerPduLength(request), needs);
        const Clock::time_point deadline = base + frameTime(target, expected);
        if (Clock::now() >= deadline) {
            break;
        }
        const std::size_t room = std::max<std::size_t>(maxTcpFrameBytes - std::min(answer.size(), maxTcpFrameBytes), 1);
        const long got = context.line.read(std::span(chunk).first(std::min(room, chunk.size())), millisUntil(deadline));
        if (got == ByteLine::lineFailed) {
            return {.fault = LinkFault::LineLost, .exception = 0, .detail = context.line.failure()};
        }
        answer.insert(answer.end(), chunk.begin(), chunk.begin() + got);
    }
    if (cut.dropped() && answer.empty()) {
        return {.fault = LinkFault::EchoOnly, .exception = 0, .detail = {}};
    }
    if (echo && answer.size() >= sent.size()) {
        return {.fault = LinkFault::Echo, .exception = 0, .detail = {}};
    }
    // An echo that broke off, or bytes that matched the request by chance: the frame they announce.
    const std::size_t framed = answerFrameLength(wire, answer);
    if (framed == 0 || answer.size() < framed) {
        LinkError error{.fault = LinkFault::Timeout, .exception = 0, .detail = {}};
        if (!answer.empty()) {
            error.detail = joinedText({std::to_string(answer.size()), framed == 0 ? "" : " of ",
                                       framed == 0 ? std::string() : std::to_string(framed), " bytes came"});
        }
        return error;
    }
    if (answer.size() > framed) {
        // Bytes behind the answer: a late answer and the right one may have come together, so
        // none of it is taken.
        unsettle(context, Clock::now() + quietGap);
        extra = answer.size() - framed;
        answer.resize(framed);
    }
    return {};
}

// What one exchange told of the line's echo: an echo dropped tells that it echoes; an answer
// that came alone that it is clean.
void learnEcho(LinkContext &context, const EchoCut &cut, const LinkError &error) {
    if (cut.dropped()) {
        context.echo = LineEcho::Echoes;
    } else if (context.echo == LineEcho::Unknown && cut.noEcho() &&
               (!error.failed() || error.fault == LinkFault::Exception)) {
        context.echo = LineEcho::Clean;
    }
}

// One request and its answer over the line; answer gets the answer's PDU.  brokenEcho, where
// given, tells whether the bytes that came were the start of the echo and no more.
LinkError exchange(LinkContext &context, std::uint8_t station, std::span<const std::uint8_t> request,
                   std::vector<std::uint8_t> &answer, bool *brokenEcho = nullptr) {
    const TransportRecord &wire = transportOf(context.target.transport);
    const std::uint16_t transaction = ++context.transaction;
    const std::vector<std::uint8_t> sent = requestFrame(wire, transaction, station, request);
    const Clock::time_point sentAt = Clock::now();
    if (!context.line.write(sent)) {
        return {.fault = LinkFault::LineLost, .exception = 0, .detail = context.line.failure()};
    }
    std::vector<std::uint8_t> frame;
    std::size_t extra = 0;
    EchoCut cut(context.echo, sent);
    LinkError error = readAnswer(context, station, request, sent, sentAt, frame, extra, cut);
    if (!error.failed()) {
        error = checkAnswerFrame(wire, transaction, station, request, frame);
    }
    if (!error.failed() && extra != 0) {
        error = {.fault = LinkFault::BadResponse,
                 .exception = 0,
                 .detail = joinedText({std::to_string(extra), " more bytes came behind the answer"})};
    }
    if (!wire.mbap) {
        notePhase(context, error, sent, sentAt);
    }
    learnEcho(context, cut, error);
    if (brokenEcho != nullptr) {
        *brokenEcho = cut.brokeOff(frame);
    }
    if (error.failed() && error.fault != LinkFault::Exception) {
        unsettle(context, Clock::now() + quietGap);
    }
    if (!error.failed() || error.fault == LinkFault::Exception) {
        const std::span<const std::uint8_t> pdu = framePdu(wire, frame);
        answer.assign(pdu.begin(), pdu.end());
    }
    return error;
}

// Before a request whose answer could be a pending one's: a diagnostics echo with data of its
// own.  Its answer, or its exception, shows the line in phase; no answer in time fails the try.
LinkError checkPhase(LinkContext &context, std::uint8_t station, const std::vector<std::uint8_t> &request) {
    const std::vector<std::uint8_t> sent = rtuAdu(station, request);
    forgetOldPending(context);
    const bool needed = std::any_of(context.pending.begin(), context.pending.end(),
                                    [&](const PendingRequest &pending) { return confusable(pending.sent, sent); });
    if (!needed) {
        return {};
    }
    std::vector<std::uint8_t> answer;
    LinkError error = exchange(context, station, diagnosticsEchoPdu(++context.phaseMark), answer);
    if (!error.failed() || error.fault == LinkFault::Exception) {
        return {};
    }
    return error;
}

// Before a write whose answer repeats its request, on a line whose echo is not known yet: a read
// of the same coil or register, whose answer tells.  A line that gives nothing back does not echo;
// bytes that are the start of the echo and no more leave it unknown, and the write's one copy of
// its request is then taken as the echo, never as the answer.
LinkError askEcho(LinkContext &context, std::uint8_t station, const std::vector<std::uint8_t> &request) {
    std::vector<std::uint8_t> answer;
    bool brokenEcho = false;
    settle(context);
    LinkError error = exchange(context, station, echoProbePdu(request), answer, &brokenEcho);
    if (error.fault == LinkFault::LineLost) {
        return error;
    }
    if (context.echo == LineEcho::Unknown && !brokenEcho) {
        context.echo = LineEcho::Clean;
    }
    return {};
}

} // namespace

LinkError runRequest(LinkContext &context, std::uint8_t station, const std::vector<std::uint8_t> &request,
                     std::vector<std::uint8_t> &answer) {
    if (!context.line.isOpen()) {
        return {.fault = LinkFault::LineLost, .exception = 0, .detail = "the line is not open"};
    }
    const TransportRecord &wire = transportOf(context.target.transport);
    const bool tcp = wire.mbap;
    if (!tcp && station == 0) {
        // A broadcast gets no reply on a serial line; waiting for one would only time out.
        return {.fault = LinkFault::Refused, .exception = 0, .detail = "broadcast"};
    }
    if (!isSentToStation(station, tcp)) {
        return {.fault = LinkFault::Refused, .exception = 0, .detail = {}};
    }
    if (context.echo == LineEcho::Unknown && !echoCanBeTold(request)) {
        if (LinkError error = askEcho(context, station, request); error.failed()) {
            return error;
        }
    }
    LinkError error;
    for (std::uint32_t attempt = 0; attempt <= context.target.retries; ++attempt) {
        settle(context);
        error = tcp ? LinkError{} : checkPhase(context, station, request);
        if (!error.failed()) {
            error = exchange(context, station, request, answer);
        }
        const bool worthRetry = error.fault == LinkFault::Timeout || error.fault == LinkFault::BadCrc ||
                                error.fault == LinkFault::BadResponse || error.fault == LinkFault::OtherAnswer;
        if (!worthRetry) {
            break;
        }
    }
    if ((error.fault == LinkFault::Timeout || error.fault == LinkFault::EchoOnly) && wire.serialLine) {
        // A late answer may still come: before the next request the line waits the timeout again,
        // so that an answer up to twice the timeout late is seen and discarded there.  The tries
        // of one request follow each other at once, as an answer to any of them is its answer.
        unsettle(context, Clock::now() + std::chrono::milliseconds(context.target.timeoutMs));
    }
    error.lateMs = std::exchange(context.lateMs, 0);
    return error;
}

} // namespace rtuaddr::link
