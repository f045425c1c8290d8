#include "link/bus_probe.h"

#include "link/line_echo.h"
#include "platform/deadline.h"
#include "platform/line_io.h"
#include "platform/modbus_context.h"
#include "platform/platform.h"
#include "protocol/frames.h"
#include "protocol/function_codes.h"
#include "protocol/request_framing.h"
#include "protocol/transport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace rtuaddr::link {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::platform;

struct ProbeLine {
    ModbusContext modbus; // over Modbus TCP only
    ByteLine line;        // the serial port, or the connection's socket
    LinkTarget target;
    std::uint16_t transaction = 0;
};

void ProbeLineDeleter::operator()(ProbeLine *line) const {
    delete line; // NOLINT(cppcoreguidelines-owning-memory): the owner of a ProbeLine
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t gatewayPathUnavailable = 0x0A;
constexpr std::uint8_t gatewayNoResponse = 0x0B;
constexpr std::size_t maxFrameBytes = maxTcpFrameBytes;
// Once an answer has begun, its bytes follow each other closely: a pause this long ends it
// (far above 3.5 characters at 1200 baud, and above the latency of USB serial adapters).
constexpr auto endOfFrame = std::chrono::milliseconds(40);

bool writeAll(ProbeLine &line, const std::vector<std::uint8_t> &frame) {
    return line.line.write(std::span<const std::uint8_t>(frame));
}

// Bytes waiting before a request is sent: a late answer to an earlier try, or noise.
std::vector<std::uint8_t> drain(ProbeLine &line) {
    std::vector<std::uint8_t> stray;
    (void)line.line.drain(stray, maxFrameBytes * 4); // a failed line shows in the request's own read
    return stray;
}

// The station whose whole, valid RTU answer to a read with the function the bytes are: a
// device that answered after its try's wait.
std::optional<std::uint8_t> rtuAnswerStation(const std::vector<std::uint8_t> &bytes, std::uint8_t function) {
    if (bytes.size() < 5 || answeredFunction(bytes[1]) != function ||
        rtuAnswerLength(bytes, OtherAnswer::UntilItsEnd) != bytes.size()) {
        return std::nullopt;
    }
    if (!crcHolds(bytes)) {
        return std::nullopt;
    }
    return bytes[0];
}

bool mbap(const ProbeLine &line) {
    return transportOf(line.target.transport).mbap;
}

std::size_t answerLength(const ProbeLine &line, const std::vector<std::uint8_t> &frame) {
    return mbap(line) ? tcpAnswerLength(frame) : rtuAnswerLength(frame, OtherAnswer::UntilItsEnd);
}

// Reads what comes until when, to the microsecond: the line's wait counts whole milliseconds, so
// the last fraction is slept and the line read once more without waiting (bytes that came
// meanwhile wait in its buffer).  A wait rounded up instead would add up to a millisecond to
// every silent try.
long readUntil(ProbeLine &line, std::span<std::uint8_t> into, Clock::time_point when) {
    const long got = line.line.read(into, static_cast<std::uint32_t>(millisWithin(when)));
    if (got != 0) {
        return got;
    }
    std::this_thread::sleep_until(when);
    return line.line.read(into, 0);
}

// The two ends of a try, from its start.
struct TryEnds {
    Clock::time_point firstByte;
    Clock::time_point whole;
};

TryEnds tryEnds(Clock::time_point start, const TryWait &wait) {
    const auto whole = start + std::chrono::microseconds(std::llround(wait.wholeMicros));
    return {.firstByte = std::min(whole, start + std::chrono::microseconds(std::llround(wait.firstByteMicros))),
            .whole = whole};
}

// Over Modbus TCP, the unit whose whole answer to an earlier try of a read with the function
// bytes start with: a device that answered after its try's turnaround.  Its transaction names
// the try, so it is told from this try's answer and from noise.
std::optional<std::uint8_t> lateTcpUnit(std::span<const std::uint8_t> bytes, std::uint8_t function,
                                        std::uint16_t transaction) {
    if (bytes.size() < mbapHeaderBytes + 1) {
        return std::nullopt;
    }
    const std::size_t length = tcpAnswerLength(bytes);
    const bool whole = length != 0 && length <= bytes.size() && length >= mbapHeaderBytes + 1;
    const bool protocol = bytes[2] == 0 && bytes[3] == 0;
    const bool earlier = ((std::uint32_t{bytes[0]} << 8U) | bytes[1]) != transaction;
    if (!whole || !protocol || !earlier || answeredFunction(bytes[mbapHeaderBytes]) != function) {
        return std::nullopt;
    }
    return bytes[mbapHeaderBytes - 1];
}

// Reads one answer: until the try's first end for its first byte (a line silent by then holds
// no answer to this try), then until it is whole or pauses, and never past the try's whole end
// (which holds the answer's frame time): a device that dribbles its bytes cannot stretch the
// try, and what came by then is judged as it stands.  On a line that echoes, the echo of sent
// is dropped first (a probe is a read, whose echo is told by itself).
ProbeReply receive(ProbeLine &line, const TryEnds &ends, std::vector<std::uint8_t> &frame, std::size_t &late,
                   std::span<const std::uint8_t> sent = {}, std::optional<std::uint8_t> *lateUnit = nullptr) {
    EchoCut cut(sent.empty() ? LineEcho::Clean : startingEcho(line.target), sent);
    std::array<std::uint8_t, maxFrameBytes> buffer{};
    frame.clear();
    while (true) {
        const auto until = frame.empty() ? ends.firstByte : std::min(ends.whole, Clock::now() + endOfFrame);
        const long got = readUntil(line, buffer, until);
        if (got == ByteLine::lineFailed) {
            return {.result = ProbeResult::LineLost,
                    .exception = 0,
                    .pdu = {},
                    .strayBytes = 0,
                    .detail = line.line.failure()};
        }
        if (got == 0) {
            return {};
        }
        frame.insert(frame.end(), buffer.begin(), buffer.begin() + got);
        if (cut.pending(frame) || frame.empty()) {
            continue;
        }
        const std::size_t expected = answerLength(line, frame);
        if (mbap(line) && expected != 0 && frame.size() >= expected &&
            ((std::uint32_t{frame[0]} << 8U) | frame[1]) != line.transaction) {
            // The late answer to an earlier try: its transaction tells, and the wait goes on.  A
            // read's answer names the unit that answered late; anything else is stray bytes.
            const auto unit = sent.empty() ? std::nullopt
                                           : lateTcpUnit(std::span<const std::uint8_t>(frame).first(expected),
                                                         answeredFunction(sent[mbapHeaderBytes]), line.transaction);
            if (unit && lateUnit != nullptr && !*lateUnit) {
                *lateUnit = unit;
            } else {
                late += expected;
            }
            frame.erase(frame.begin(), frame.begin() + static_cast<long>(expected));
            continue;
        }
        if ((expected != 0 && frame.size() >= expected) || frame.size() >= maxFrameBytes) {
            return {};
        }
    }
}

ProbeReply classify(ProbeLine &line, std::uint8_t station, std::uint8_t function, std::vector<std::uint8_t> &frame) {
    ProbeReply reply;
    if (frame.empty()) {
        return reply;
    }
    std::vector<std::uint8_t> pdu;
    if (mbap(line)) {
        const std::size_t expected = answerLength(line, frame);
        const auto transaction =
            static_cast<std::uint16_t>((frame.size() >= 2 ? frame[0] << 8U : 0) | (frame.size() >= 2 ? frame[1] : 0));
        if (frame.size() < mbapHeaderBytes + 1 || frame.size() != expected || transaction != line.transaction ||
            frame[6] != station) {
            reply.result = ProbeResult::Garbage;
            return reply;
        }
        pdu.assign(frame.begin() + mbapHeaderBytes, frame.end());
    } else {
        if (frame.size() < 4 || frame[0] != station) {
            reply.result = ProbeResult::Garbage;
            return reply;
        }
        const bool crcGood = crcHolds(frame);
        const std::size_t expected = rtuAnswerLength(frame, OtherAnswer::UntilItsEnd);
        const bool shaped = answeredFunction(frame[1]) == function && (expected == 0 || expected == frame.size());
        if (!shaped) {
            reply.result = ProbeResult::Garbage;
            return reply;
        }
        if (!crcGood) {
            reply.result = ProbeResult::BadCrc;
            return reply;
        }
        pdu.assign(frame.begin() + 1, frame.end() - 2);
    }
    if (pdu.empty() || answeredFunction(pdu[0]) != function) {
        reply.result = ProbeResult::Garbage;
        return reply;
    }
    if (isExceptionAnswer(pdu[0])) {
        if (pdu.size() != 2) {
            reply.result = ProbeResult::Garbage;
            return reply;
        }
        reply.exception = pdu[1];
        reply.result = (mbap(line) && (pdu[1] == gatewayPathUnavailable || pdu[1] == gatewayNoResponse))
                           ? ProbeResult::Gateway
                           : ProbeResult::Exception;
        return reply;
    }
    reply.result = ProbeResult::Answer;
    reply.pdu = std::move(pdu);
    return reply;
}

} // namespace

OpenedProbe openProbeLine(const LinkTarget &target) {
    OpenedProbe opened;
    opened.line.reset(new ProbeLine{.modbus = nullptr, .line = {}, .target = target, .transaction = 0});
    ProbeLine &line = *opened.line;
    if (!transportOf(target.transport).connection) {
        std::string why;
        line.line = ByteLine::openSerial(target.port, target.serial, why);
        if (!line.line.isOpen()) {
            opened.error.fault = LinkFault::Open;
            opened.error.detail = why;
        }
        return opened;
    }
    clearOpenError();
    line.modbus = ModbusContext(modbus_new_tcp_pi(target.host.c_str(), std::to_string(target.tcpPort).c_str()));
    if (!line.modbus || modbus_connect(line.modbus.get()) == -1) {
        opened.error.fault = LinkFault::Open;
        opened.error.detail = openErrorText("no connection (refused, or no answer before the timeout)");
        line.modbus.reset();
        return opened;
    }
    line.line = ByteLine::ofSocket(modbus_get_socket(line.modbus.get()));
    return opened;
}

ProbeReply transact(ProbeLine &line, std::uint8_t station, const std::vector<std::uint8_t> &pdu, const TryWait &wait) {
    const TryEnds ends = tryEnds(Clock::now(), wait);
    const std::uint8_t function = pdu.empty() ? 0 : pdu[0];
    const std::vector<std::uint8_t> drained = drain(line);
    std::optional<std::uint8_t> lateStation =
        mbap(line) ? lateTcpUnit(drained, function, static_cast<std::uint16_t>(line.transaction + 1U))
                   : rtuAnswerStation(drained, function);
    ProbeReply stray;
    stray.strayBytes = lateStation ? 0 : drained.size();
    if (mbap(line)) {
        ++line.transaction;
    }
    const std::vector<std::uint8_t> frame =
        requestFrame(transportOf(line.target.transport), line.transaction, station, pdu);
    if (!writeAll(line, frame)) {
        return {.result = ProbeResult::LineLost,
                .exception = 0,
                .pdu = {},
                .strayBytes = stray.strayBytes,
                .detail = line.line.failure()};
    }
    std::vector<std::uint8_t> answer;
    std::size_t late = 0;
    std::optional<std::uint8_t> lateUnit;
    ProbeReply reply = receive(line, ends, answer, late, frame, &lateUnit);
    if (lateUnit && !lateStation) {
        lateStation = lateUnit;
    }
    if (reply.result != ProbeResult::LineLost) {
        reply = classify(line, station, function, answer);
    }
    if (reply.result == ProbeResult::Garbage && !mbap(line)) {
        // An earlier station's answer that came during this try: this station said nothing.
        if (const auto earlier = rtuAnswerStation(answer, function); earlier && *earlier != station) {
            reply.result = ProbeResult::Silent;
            lateStation = earlier;
        }
    }
    // With the echo not dropped (--echo off), what came begins with the request itself.
    reply.echoed = reply.result == ProbeResult::Garbage && !mbap(line) && answer.size() >= frame.size() &&
                   std::equal(frame.begin(), frame.end(), answer.begin());
    reply.strayBytes = stray.strayBytes + late;
    reply.lateStation = lateStation;
    return reply;
}

ProbeReply transact(ProbeLine &line, std::uint8_t station, const std::vector<std::uint8_t> &pdu, double waitMicros) {
    return transact(line, station, pdu, TryWait{.firstByteMicros = waitMicros, .wholeMicros = waitMicros});
}

ProbeReply probeStation(ProbeLine &line, std::uint8_t station, std::uint8_t function, std::uint32_t address,
                        const TryWait &wait) {
    const std::vector<std::uint8_t> pdu{function, static_cast<std::uint8_t>(address >> 8U),
                                        static_cast<std::uint8_t>(address & 0xFFU), 0, 1};
    return transact(line, station, pdu, wait);
}

std::optional<std::uint8_t> awaitLateAnswer(ProbeLine &line, std::uint8_t function, double waitMicros) {
    if (mbap(line)) {
        return std::nullopt; // over Modbus TCP a late answer shows by its transaction
    }
    std::vector<std::uint8_t> answer;
    std::size_t late = 0;
    const TryEnds ends = tryEnds(Clock::now(), {.firstByteMicros = waitMicros, .wholeMicros = waitMicros});
    if (receive(line, ends, answer, late).result == ProbeResult::LineLost) {
        return std::nullopt;
    }
    return rtuAnswerStation(answer, function);
}

ProbeReply reportServerId(ProbeLine &line, std::uint8_t station, double waitMicros) {
    return transact(line, station, {function::reportServerId}, waitMicros);
}

} // namespace rtuaddr::link
