#include "link/bus_probe.h"

#include "platform/deadline.h"
#include "platform/line_io.h"
#include "platform/modbus_context.h"
#include "platform/platform.h"
#include "protocol/frames.h"
#include "protocol/function_codes.h"
#include "protocol/request_framing.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace rtuaddr::cli {

struct ProbeLine {
    ModbusContext modbus;
    LinkTarget target;
    int descriptor = -1; // the port's file descriptor or the connection's socket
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
constexpr int endOfFrameMs = 40;

// Waits up to millis for bytes: 1 ready, 0 none, -1 failed.
int waitBytes(const ProbeLine &line, int millis) {
    return waitForBytes(line.descriptor, line.target.tcp, static_cast<std::uint32_t>(millis));
}

// Reads what is there: the count, 0 at the end of a connection, -1 failed, nothingYet.
long readSome(const ProbeLine &line, std::uint8_t *buffer, std::size_t size) {
    return readBytes(line.descriptor, line.target.tcp, std::span<std::uint8_t>(buffer, size));
}

bool writeAll(const ProbeLine &line, const std::vector<std::uint8_t> &frame) {
    return writeBytes(line.descriptor, line.target.tcp, std::span<const std::uint8_t>(frame));
}

// Bytes waiting before a request is sent: a late answer to an earlier try, or noise.
std::vector<std::uint8_t> drain(const ProbeLine &line) {
    std::vector<std::uint8_t> stray;
    std::array<std::uint8_t, maxFrameBytes> buffer{};
    while (waitBytes(line, 0) > 0 && stray.size() < maxFrameBytes * 4) {
        const long got = readSome(line, buffer.data(), buffer.size());
        if (got == nothingYet) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        stray.insert(stray.end(), buffer.begin(), buffer.begin() + got);
    }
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

std::size_t answerLength(const ProbeLine &line, const std::vector<std::uint8_t> &frame) {
    return line.target.tcp ? tcpAnswerLength(frame) : rtuAnswerLength(frame, OtherAnswer::UntilItsEnd);
}

// Reads one answer: up to waitMicros for its first byte, then until it is whole or pauses.
ProbeReply receive(ProbeLine &line, double waitMicros, std::vector<std::uint8_t> &frame, std::size_t &late) {
    const auto deadline = Clock::now() + std::chrono::microseconds(std::llround(waitMicros));
    std::array<std::uint8_t, maxFrameBytes> buffer{};
    frame.clear();
    while (true) {
        const int millis = frame.empty() ? pollMillis(deadline) : endOfFrameMs;
        const int ready = waitBytes(line, millis);
        if (ready < 0) {
            return {.result = ProbeResult::LineLost,
                    .exception = 0,
                    .pdu = {},
                    .strayBytes = 0,
                    .detail = std::strerror(errno)};
        }
        if (ready == 0) {
            return {};
        }
        const long got = readSome(line, buffer.data(), buffer.size());
        if (got == nothingYet) {
            continue;
        }
        if (got <= 0) {
            return {.result = ProbeResult::LineLost,
                    .exception = 0,
                    .pdu = {},
                    .strayBytes = 0,
                    .detail = got == 0 ? "the connection was closed" : std::strerror(errno)};
        }
        frame.insert(frame.end(), buffer.begin(), buffer.begin() + got);
        const std::size_t expected = answerLength(line, frame);
        if (line.target.tcp && expected != 0 && frame.size() >= expected &&
            ((std::uint32_t{frame[0]} << 8U) | frame[1]) != line.transaction) {
            // The late answer to an earlier try: its transaction tells, and the wait goes on.
            late += expected;
            frame.erase(frame.begin(), frame.begin() + static_cast<long>(expected));
            if (frame.empty() && pollMillis(deadline) == 0) {
                return {};
            }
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
    if (line.target.tcp) {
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
        reply.result = (line.target.tcp && (pdu[1] == gatewayPathUnavailable || pdu[1] == gatewayNoResponse))
                           ? ProbeResult::Gateway
                           : ProbeResult::Exception;
        return reply;
    }
    reply.result = ProbeResult::Answer;
    reply.pdu = std::move(pdu);
    return reply;
}

#ifdef _WIN32
// On Windows the serial port is libmodbus's own handle: the probe goes through libmodbus, which
// tells a wrong CRC and a bad answer apart from silence, though not noise that never forms a
// frame.
ProbeReply probeThroughLibmodbus(ProbeLine &line, std::uint8_t station, std::uint8_t function, std::uint32_t address,
                                 double waitMicros) {
    modbus_t *modbus = line.modbus.get();
    const auto micros = static_cast<std::uint32_t>(std::llround(waitMicros));
    modbus_set_response_timeout(modbus, micros / 1'000'000, micros % 1'000'000);
    modbus_set_slave(modbus, station);
    std::uint16_t registers[1] = {0};
    std::uint8_t bits[1] = {0};
    const int address0 = static_cast<int>(address);
    int result = -1;
    switch (function) {
    case function::readCoils:
        result = modbus_read_bits(modbus, address0, 1, bits);
        break;
    case function::readDiscreteInputs:
        result = modbus_read_input_bits(modbus, address0, 1, bits);
        break;
    case function::readInputRegisters:
        result = modbus_read_input_registers(modbus, address0, 1, registers);
        break;
    default:
        result = modbus_read_registers(modbus, address0, 1, registers);
        break;
    }
    ProbeReply reply;
    if (result != -1) {
        reply.result = ProbeResult::Answer;
        return reply;
    }
    const int code = errno;
    if (code >= EMBXILFUN && code <= EMBXGTAR) {
        reply.result = ProbeResult::Exception;
        reply.exception = static_cast<std::uint8_t>(code - MODBUS_ENOBASE);
    } else if (code == ETIMEDOUT) {
        reply.result = ProbeResult::Silent;
    } else if (code == EMBBADCRC) {
        reply.result = ProbeResult::BadCrc;
    } else {
        reply.result = ProbeResult::Garbage;
    }
    modbus_flush(modbus);
    return reply;
}
#endif

} // namespace

OpenedProbe openProbeLine(const LinkTarget &target) {
    OpenedProbe opened;
    opened.line.reset(new ProbeLine{.modbus = nullptr, .target = target, .descriptor = -1, .transaction = 0});
    ProbeLine &line = *opened.line;
    clearOpenError();
    line.modbus = target.tcp
                      ? ModbusContext(modbus_new_tcp_pi(target.host.c_str(), std::to_string(target.tcpPort).c_str()))
                      : newRtuContext(target.port, target.serial);
    if (!line.modbus || modbus_connect(line.modbus.get()) == -1) {
        opened.error.fault = LinkFault::Open;
        opened.error.detail = openErrorText(target.tcp ? "no connection (refused, or no answer before the timeout)"
                                                       : "the port cannot be opened");
        line.modbus.reset();
        return opened;
    }
    line.descriptor = modbus_get_socket(line.modbus.get());
    return opened;
}

ProbeReply transact(ProbeLine &line, std::uint8_t station, const std::vector<std::uint8_t> &pdu, double waitMicros) {
    const std::uint8_t function = pdu.empty() ? 0 : pdu[0];
    const std::vector<std::uint8_t> drained = drain(line);
    std::optional<std::uint8_t> lateStation = line.target.tcp ? std::nullopt : rtuAnswerStation(drained, function);
    ProbeReply stray;
    stray.strayBytes = lateStation ? 0 : drained.size();
    std::vector<std::uint8_t> frame;
    if (line.target.tcp) {
        ++line.transaction;
        frame = tcpAdu(line.transaction, station, pdu);
    } else {
        frame = rtuAdu(station, pdu);
    }
    if (!writeAll(line, frame)) {
        return {.result = ProbeResult::LineLost,
                .exception = 0,
                .pdu = {},
                .strayBytes = stray.strayBytes,
                .detail = std::strerror(errno)};
    }
    std::vector<std::uint8_t> answer;
    std::size_t late = 0;
    ProbeReply reply = receive(line, waitMicros, answer, late);
    if (reply.result != ProbeResult::LineLost) {
        reply = classify(line, station, function, answer);
    }
    if (reply.result == ProbeResult::Garbage && !line.target.tcp) {
        // An earlier station's answer that came during this try: this station said nothing.
        if (const auto earlier = rtuAnswerStation(answer, function); earlier && *earlier != station) {
            reply.result = ProbeResult::Silent;
            lateStation = earlier;
        }
    }
    reply.strayBytes = stray.strayBytes + late;
    reply.lateStation = lateStation;
    return reply;
}

ProbeReply probeStation(ProbeLine &line, std::uint8_t station, std::uint8_t function, std::uint32_t address,
                        double waitMicros) {
#ifdef _WIN32
    if (!line.target.tcp) {
        return probeThroughLibmodbus(line, station, function, address, waitMicros);
    }
#endif
    const std::vector<std::uint8_t> pdu{function, static_cast<std::uint8_t>(address >> 8U),
                                        static_cast<std::uint8_t>(address & 0xFFU), 0, 1};
    return transact(line, station, pdu, waitMicros);
}

std::optional<std::uint8_t> awaitLateAnswer(ProbeLine &line, std::uint8_t function, double waitMicros) {
    if (line.target.tcp || !hasRawSerial()) {
        return std::nullopt; // over TCP a late answer shows by its transaction; libmodbus reads a Windows port
    }
    std::vector<std::uint8_t> answer;
    std::size_t late = 0;
    if (receive(line, waitMicros, answer, late).result == ProbeResult::LineLost) {
        return std::nullopt;
    }
    return rtuAnswerStation(answer, function);
}

bool asksDeviceIdentification(const ProbeLine &line) {
#ifdef _WIN32
    return line.target.tcp;
#else
    static_cast<void>(line);
    return true;
#endif
}

ProbeReply reportServerId(ProbeLine &line, std::uint8_t station, double waitMicros) {
#ifdef _WIN32
    if (!line.target.tcp) {
        ProbeReply reply;
        modbus_t *modbus = line.modbus.get();
        const auto micros = static_cast<std::uint32_t>(std::llround(waitMicros));
        modbus_set_response_timeout(modbus, micros / 1'000'000, micros % 1'000'000);
        modbus_set_slave(modbus, station);
        std::array<std::uint8_t, maxFrameBytes> data{};
        const int got = modbus_report_slave_id(modbus, static_cast<int>(data.size()), data.data());
        if (got >= 2) {
            reply.result = ProbeResult::Answer;
            reply.pdu = {function::reportServerId, static_cast<std::uint8_t>(got)};
            reply.pdu.insert(reply.pdu.end(), data.begin(), data.begin() + got);
        } else {
            reply.result = errno == ETIMEDOUT ? ProbeResult::Silent : ProbeResult::Garbage;
        }
        return reply;
    }
#endif
    return transact(line, station, {function::reportServerId}, waitMicros);
}

} // namespace rtuaddr::cli
