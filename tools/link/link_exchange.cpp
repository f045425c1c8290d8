// One request and its answer on the line: the line settled first where a failure left it
// unsettled, the request's frame written, and its answer read whole within one deadline and
// checked against it.
#include "ground/serial_settings.h"
#include "link/link_context.h"
#include "platform/deadline.h"
#include "platform/line_io.h"
#include "platform/platform.h"
#include "protocol/frames.h"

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

// The time n characters take on the line; nothing over TCP.
Clock::duration frameTime(const LinkTarget &target, std::size_t characters) {
    if (target.tcp) {
        return Clock::duration::zero();
    }
    const auto micros = static_cast<std::int64_t>(characters) * bitsPerCharacter(target.serial) * 1'000'000 /
                        static_cast<std::int64_t>(target.serial.baud);
    return std::chrono::microseconds(micros + 1);
}

bool readsRaw(const LinkContext &context) {
    return context.target.tcp || hasRawSerial();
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
        if (waitForBytes(descriptor, context.target.tcp, wait) <= 0) {
            break;
        }
        const long got = readBytes(descriptor, context.target.tcp, discarded);
        if (got == 0 || got == -1) {
            break; // the line is gone: the request will say so
        }
        unsettle(context, Clock::now() + quietGap);
    }
    context.unsettled = false;
}

// The length the answer read so far must reach: the frame it announces, or on an RTU line, while
// its bytes are the request's own, the whole request (an echo).  0 while it cannot be told.
std::size_t answerNeeds(const LinkContext &context, std::span<const std::uint8_t> request,
                        std::span<const std::uint8_t> sent, std::span<const std::uint8_t> answer, bool &echo) {
    if (context.target.tcp) {
        return tcpAnswerLength(answer);
    }
    const std::size_t framed = rtuAnswerLength(answer);
    const std::size_t compared = std::min(answer.size(), sent.size());
    echo = echoCanBeTold(request) &&
           std::equal(answer.begin(), answer.begin() + static_cast<long>(compared), sent.begin());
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

// extra gets the count of bytes that came behind the answer.
LinkError readAnswer(LinkContext &context, std::span<const std::uint8_t> request, std::span<const std::uint8_t> sent,
                     Clock::time_point sentAt, std::vector<std::uint8_t> &answer, std::size_t &extra) {
    const LinkTarget &target = context.target;
    const int descriptor = modbus_get_socket(context.modbus.get());
    const std::size_t header = target.tcp ? 7 : 3; // MBAP header, or station and CRC
    const Clock::time_point base =
        sentAt + frameTime(target, sent.size()) + std::chrono::milliseconds(target.timeoutMs);
    answer.clear();
    std::array<std::uint8_t, maxTcpFrameBytes> chunk{};
    bool echo = false;
    std::size_t needs = 0;
    for (;;) {
        needs = answerNeeds(context, request, sent, answer, echo);
        if (needs != 0 && answer.size() >= needs && target.tcp && isLateAnswer(sent, answer)) {
            // The answer to one of the last requests, which timed out: not this one's, and no
            // fault of the device's; the wait for this one's goes on.
            answer.erase(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(needs));
            continue;
        }
        if (needs != 0 && answer.size() >= needs) {
            break;
        }
        if (target.tcp && needs != 0 && (needs < 8 || needs > maxTcpFrameBytes)) {
            answer.resize(std::min(answer.size(), std::size_t{6}));
            return {.fault = LinkFault::BadResponse,
                    .exception = 0,
                    .detail = joinedText({"an MBAP length of ", std::to_string(needs - 6)})};
        }
        // The whole answer within the timeout and its own time on the line: the longer of the
        // normal answer and the frame the bytes so far announce.
        const std::size_t expected = std::max(header + answerPduLength(request), needs);
        const Clock::time_point deadline = base + frameTime(target, expected);
        if (Clock::now() >= deadline) {
            break;
        }
        const int ready = waitForBytes(descriptor, target.tcp, millisUntil(deadline));
        if (ready < 0) {
            return {.fault = LinkFault::LineLost, .exception = 0, .detail = "the line failed while waiting"};
        }
        if (ready == 0) {
            continue;
        }
        const std::size_t room = std::max<std::size_t>(maxTcpFrameBytes - std::min(answer.size(), maxTcpFrameBytes), 1);
        const long got = readBytes(descriptor, target.tcp, std::span(chunk).first(std::min(room, chunk.size())));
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
    if (echo && answer.size() >= sent.size()) {
        return {.fault = LinkFault::Echo, .exception = 0, .detail = {}};
    }
    // An echo that broke off, or bytes that matched the request by chance: the frame they announce.
    const std::size_t framed = target.tcp ? needs : rtuAnswerLength(answer);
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

// One request and its answer over a line whose descriptor the link reads itself; answer gets the
// answer's PDU.
LinkError exchangeRaw(LinkContext &context, std::uint8_t station, std::span<const std::uint8_t> request,
                      std::vector<std::uint8_t> &answer) {
    const LinkTarget &target = context.target;
    const std::uint16_t transaction = ++context.transaction;
    const std::vector<std::uint8_t> sent =
        target.tcp ? tcpAdu(transaction, station, request) : rtuAdu(station, request);
    const int descriptor = modbus_get_socket(context.modbus.get());
    if (!writeBytes(descriptor, target.tcp, sent)) {
        return {.fault = LinkFault::LineLost, .exception = 0, .detail = std::strerror(errno)};
    }
    std::vector<std::uint8_t> frame;
    std::size_t extra = 0;
    LinkError error = readAnswer(context, request, sent, Clock::now(), frame, extra);
    if (!error.failed()) {
        error =
            target.tcp ? checkTcpAnswer(transaction, station, request, frame) : checkRtuAnswer(station, request, frame);
    }
    if (!error.failed() && extra != 0) {
        error = {.fault = LinkFault::BadResponse,
                 .exception = 0,
                 .detail = joinedText({std::to_string(extra), " more bytes came behind the answer"})};
    }
    if (error.fault == LinkFault::Timeout && !target.tcp) {
        // A late answer may still come: the line waits the timeout again before the next request.
        unsettle(context, Clock::now() + std::chrono::milliseconds(target.timeoutMs));
    } else if (error.failed() && error.fault != LinkFault::Exception) {
        unsettle(context, Clock::now() + quietGap);
    }
    if (!error.failed() || error.fault == LinkFault::Exception) {
        const std::size_t skip = target.tcp ? 7 : 1;
        const std::size_t crc = target.tcp ? 0 : 2;
        answer.assign(frame.begin() + static_cast<long>(skip), frame.end() - static_cast<long>(crc));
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

} // namespace

LinkError runRequest(LinkContext &context, std::uint8_t station, const std::vector<std::uint8_t> &request,
                     std::vector<std::uint8_t> &answer) {
    if (!context.modbus) {
        return {.fault = LinkFault::LineLost, .exception = 0, .detail = "the line is not open"};
    }
    modbus_t *modbus = context.modbus.get();
    if (!context.target.tcp && station == MODBUS_BROADCAST_ADDRESS) {
        // A broadcast gets no reply on a serial line; waiting for one would only time out.
        return {.fault = LinkFault::Refused, .exception = 0, .detail = "broadcast"};
    }
    if (modbus_set_slave(modbus, station) == -1) {
        LinkError error = lastError();
        error.fault = LinkFault::Refused;
        return error;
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
