// One request and its answer on the line: the line settled first where a failure left it
// unsettled, the request's frame written, and its answer read whole within one deadline and
// checked against it.
#include "ground/serial_settings.h"
#include "link/link_context.h"
#include "platform/deadline.h"
#include "platform/line_io.h"
#include "platform/platform.h"
#include "protocol/frames.h"
#include "protocol/transport.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace rtuaddr::cli {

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

bool readsRaw(const LinkContext &context) {
    return transportOf(context.target.transport).connection || hasRawSerial();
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
    const std::uint32_t timeoutMs = context.target.timeoutMs;
    if (!readsRaw(context)) {
        if (context.unsettled) {
            sleepMillis(millisUntil(context.quietUntil));
        }
        modbus_flush(context.modbus.get());
        context.unsettled = false;
        return;
    }
    const int descriptor = modbus_get_socket(context.modbus.get());
    const Clock::time_point bound =
        std::max(context.quietUntil, Clock::now()) + std::chrono::milliseconds(timeoutMs) + quietGap;
    std::array<std::uint8_t, maxTcpFrameBytes> discarded{};
    while (Clock::now() < bound) {
        const std::uint32_t wait = context.unsettled ? millisUntil(context.quietUntil) : 0;
        if (waitForBytes(descriptor, transportOf(context.target.transport).connection, wait) <= 0) {
            break;
        }
        const long got = readBytes(descriptor, transportOf(context.target.transport).connection, discarded);
        if (got == 0 || got == -1) {
            break; // the line is gone: the request will say so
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

// Reads one whole answer within the deadline, from the descriptor of a raw line.
// Over Modbus TCP, whether the answer carries the transaction id of one of the 16 requests before
// the one sent: a late answer to a request that timed out.
bool isLateAnswer(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> answer) {
    constexpr std::uint32_t lateRequests = 16;
    const std::uint32_t current = (std::uint32_t{sent[0]} << 8U) | sent[1];
    const std::uint32_t carried = (std::uint32_t{answer[0]} << 8U) | answer[1];
    const std::uint32_t back = (current - carried) & 0xFFFFU;
    return back >= 1 && back <= lateRequests;
}

// extra gets the count of bytes that came behind the answer; cut drops the request's echo.
LinkError readAnswer(LinkContext &context, std::span<const std::uint8_t> request, std::span<const std::uint8_t> sent,
                     Clock::time_point sentAt, std::vector<std::uint8_t> &answer, std::size_t &extra, EchoCut &cut) {
    const LinkTarget &target = context.target;
    const TransportRecord &wire = transportOf(target.transport);
    const int descriptor = modbus_get_socket(context.modbus.get());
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
        const int ready = waitForBytes(descriptor, wire.connection, millisUntil(deadline));
        if (ready < 0) {
            return {.fault = LinkFault::LineLost, .exception = 0, .detail = "the line failed while waiting"};
        }
        if (ready == 0) {
            continue;
        }
        const std::size_t room = std::max<std::size_t>(maxTcpFrameBytes - std::min(answer.size(), maxTcpFrameBytes), 1);
        const long got = readBytes(descriptor, wire.connection, std::span(chunk).first(std::min(room, chunk.size())));
        if (got == 0) {
            return {.fault = LinkFault::LineLost, .exception = 0, .detail = "closed by the other end"};
        }
        if (got == -1) {
            return {.fault = LinkFault::LineLost, .exception = 0, .detail = std::strerror(errno)};
        }
        if (got > 0) {
            answer.insert(answer.end(), chunk.begin(), chunk.begin() + got);
        }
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

// One request and its answer over a line whose descriptor the link reads itself; answer gets the
// answer's PDU.  brokenEcho, where given, tells whether the bytes that came were the start of the
// echo and no more.
LinkError exchangeRaw(LinkContext &context, std::uint8_t station, std::span<const std::uint8_t> request,
                      std::vector<std::uint8_t> &answer, bool *brokenEcho = nullptr) {
    const LinkTarget &target = context.target;
    const TransportRecord &wire = transportOf(target.transport);
    const std::uint16_t transaction = ++context.transaction;
    const std::vector<std::uint8_t> sent = requestFrame(wire, transaction, station, request);
    const int descriptor = modbus_get_socket(context.modbus.get());
    if (!writeBytes(descriptor, wire.connection, sent)) {
        return {.fault = LinkFault::LineLost, .exception = 0, .detail = std::strerror(errno)};
    }
    std::vector<std::uint8_t> frame;
    std::size_t extra = 0;
    EchoCut cut(context.echo, sent);
    LinkError error = readAnswer(context, request, sent, Clock::now(), frame, extra, cut);
    if (!error.failed()) {
        error = checkAnswerFrame(wire, transaction, station, request, frame);
    }
    if (!error.failed() && extra != 0) {
        error = {.fault = LinkFault::BadResponse,
                 .exception = 0,
                 .detail = joinedText({std::to_string(extra), " more bytes came behind the answer"})};
    }
    learnEcho(context, cut, error);
    if (brokenEcho != nullptr) {
        *brokenEcho = cut.brokeOff(frame);
    }
    if ((error.fault == LinkFault::Timeout || error.fault == LinkFault::EchoOnly) && wire.serialLine) {
        // A late answer may still come: the line waits the timeout again before the next request.
        unsettle(context, Clock::now() + std::chrono::milliseconds(target.timeoutMs));
    } else if (error.failed() && error.fault != LinkFault::Exception) {
        unsettle(context, Clock::now() + quietGap);
    }
    if (!error.failed() || error.fault == LinkFault::Exception) {
        const std::span<const std::uint8_t> pdu = framePdu(wire, frame);
        answer.assign(pdu.begin(), pdu.end());
    }
    return error;
}

// The same where libmodbus alone can read the serial port (Windows): it frames the answer and
// checks its CRC, byte by byte within its byte timeout; the link checks the rest.
LinkError exchangeThroughLibmodbus(LinkContext &context, std::uint8_t station, std::span<const std::uint8_t> request,
                                   std::vector<std::uint8_t> &answer) {
    modbus_t *modbus = context.modbus.get();
    std::vector<std::uint8_t> raw;
    raw.reserve(request.size() + 1);
    raw.push_back(station);
    for (const std::uint8_t byte : request) {
        raw.push_back(byte);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::milliseconds(context.target.timeoutMs) +
        frameTime(context.target, raw.size() + 2 + 1 + answerPduLength(request) + 2));
    modbus_set_response_timeout(modbus, static_cast<std::uint32_t>(wait.count() / 1'000'000),
                                static_cast<std::uint32_t>(wait.count() % 1'000'000));
    std::array<std::uint8_t, MODBUS_RTU_MAX_ADU_LENGTH> frame{};
    if (modbus_send_raw_request(modbus, raw.data(), static_cast<int>(raw.size())) == -1) {
        return lastError();
    }
    const int length = modbus_receive_confirmation(modbus, frame.data());
    LinkError error;
    if (length == -1) {
        error = lastError();
    } else if (length == 0) {
        error = {.fault = LinkFault::BadResponse, .exception = 0, .detail = "the answer names another station"};
    } else {
        error = checkRtuAnswer(station, request, std::span(frame).first(static_cast<std::size_t>(length)));
    }
    if (error.fault == LinkFault::Timeout) {
        unsettle(context, Clock::now() + std::chrono::milliseconds(context.target.timeoutMs));
    } else if (error.failed() && error.fault != LinkFault::Exception) {
        unsettle(context, Clock::now() + quietGap);
    }
    if (length > 3) {
        answer.assign(frame.begin() + 1, frame.begin() + length - 2);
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
    const LinkError error = exchangeRaw(context, station, echoProbePdu(request), answer, &brokenEcho);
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
    if (!context.modbus) {
        return {.fault = LinkFault::LineLost, .exception = 0, .detail = "the line is not open"};
    }
    modbus_t *modbus = context.modbus.get();
    const TransportRecord &wire = transportOf(context.target.transport);
    if (!wire.mbap && station == MODBUS_BROADCAST_ADDRESS) {
        // A broadcast gets no reply on a serial line; waiting for one would only time out.
        return {.fault = LinkFault::Refused, .exception = 0, .detail = "broadcast"};
    }
    if (modbus_set_slave(modbus, station) == -1) {
        LinkError error = lastError();
        error.fault = LinkFault::Refused;
        return error;
    }
    if (readsRaw(context) && context.echo == LineEcho::Unknown && !echoCanBeTold(request)) {
        if (LinkError error = askEcho(context, station, request); error.failed()) {
            return error;
        }
    }
    LinkError error;
    for (std::uint32_t attempt = 0; attempt <= context.target.retries; ++attempt) {
        settle(context);
        error = readsRaw(context) ? exchangeRaw(context, station, request, answer)
                                  : exchangeThroughLibmodbus(context, station, request, answer);
        const bool worthRetry = error.fault == LinkFault::Timeout || error.fault == LinkFault::BadCrc ||
                                error.fault == LinkFault::BadResponse || error.fault == LinkFault::OtherAnswer;
        if (!worthRetry) {
            break;
        }
    }
    return error;
}

} // namespace rtuaddr::cli
