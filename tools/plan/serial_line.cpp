#include "plan/serial_line.h"

#include "protocol/crc.h"
#include "protocol/frames.h"

#include <algorithm>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;

namespace {

// Above 19200 baud the line standard fixes the inter-frame silence at 1.75 ms instead of 3.5
// characters.
constexpr std::uint32_t fixedSilenceAbove = 19200;
constexpr double fixedSilenceMicros = 1750.0;
constexpr double silenceCharacters = 3.5;

// The mbpoll register type of the request: "4", "3", "4:int", "4:float", "0", "1", and the
// values it counts.
struct MbpollType {
    std::string type;
    std::uint32_t values;
    bool words32;
};

MbpollType mbpollTypeOf(const RequestPlan &plan, const Request &request, ByteOrder order) {
    MbpollType result{.type = std::to_string(request.area->mbpollType), .values = request.quantity, .words32 = false};
    if (!readsRegisters(request) || request.tags.empty()) {
        return result;
    }
    // Typed only when the request's tags fill its registers exactly, one after the other, with
    // 32-bit integers or floats of one type, in a byte order mbpoll reads: it swaps words (-B),
    // never the bytes of a register.
    const ValueType first = plan.tags[request.tags.front()].type;
    const ByteOrder firstOrder = plan.tags[request.tags.front()].order.value_or(order);
    if ((first != ValueType::Int32 && first != ValueType::Float) || firstOrder == ByteOrder::Badc ||
        firstOrder == ByteOrder::Dcba) {
        return result;
    }
    std::vector<const TagPlace *> places;
    for (const std::size_t tag : request.tags) {
        if (plan.tags[tag].type != first || plan.tags[tag].order.value_or(order) != firstOrder ||
            plan.places[tag].area->registerBit) {
            return result;
        }
        places.push_back(&plan.places[tag]);
    }
    std::sort(places.begin(), places.end(), [](const TagPlace *a, const TagPlace *b) { return a->start < b->start; });
    std::uint32_t next = request.start;
    for (const TagPlace *place : places) {
        if (place->start != next) {
            return result;
        }
        next += place->span;
    }
    if (next != request.start + request.quantity) {
        return result;
    }
    result.type += first == ValueType::Int32 ? ":int" : ":float";
    result.values = request.quantity / 2;
    result.words32 = true;
    return result;
}

} // namespace

FrameBytes rtuFrameBytes(const Request &request) {
    // The station before each PDU and the CRC after it.
    constexpr std::size_t around = 1 + crcBytes;
    return {.request = static_cast<std::uint32_t>(readRequestPduBytes + around),
            .response = static_cast<std::uint32_t>(readAnswerPduBytes(request.function, request.quantity) + around)};
}

FrameBytes tcpFrameBytes(const Request &request) {
    // The MBAP header before each PDU, its unit id in the station's place, and no CRC.
    return {.request = static_cast<std::uint32_t>(readRequestPduBytes + mbapHeaderBytes),
            .response =
                static_cast<std::uint32_t>(readAnswerPduBytes(request.function, request.quantity) + mbapHeaderBytes)};
}

RequestTime requestTime(const Request &request, const SerialSettings &serial, double turnaroundMicros) {
    const double characterMicros = 1e6 * bitsPerCharacter(serial) / serial.baud;
    const FrameBytes bytes = rtuFrameBytes(request);
    const double silence = serial.baud > fixedSilenceAbove ? fixedSilenceMicros : silenceCharacters * characterMicros;
    return {.frames = (bytes.request + bytes.response) * characterMicros,
            .silence = 2 * silence,
            .turnaround = turnaroundMicros};
}

std::vector<std::string> mbpollCommands(const RequestPlan &plan, const Request &request, const SerialSettings &serial,
                                        const MbpollTarget &target, ByteOrder order) {
    if (!isSentToStation(request.station, target.tcp)) {
        return {}; // mbpoll refuses station 0 on a serial line and fails on 248 to 255
    }
    std::string line = "mbpoll";
    if (target.tcp) {
        line += " -m tcp -p " + std::to_string(target.tcpPort);
    } else {
        line += " -m rtu -b " + std::to_string(serial.baud) + " -P " + std::string(parityName(serial.parity)) + " -d " +
                std::to_string(serial.dataBits) + " -s " + std::to_string(serial.stopBits);
    }
    const MbpollType type = mbpollTypeOf(plan, request, order);
    const std::string where =
        target.tcp ? target.host : (target.port.empty() ? std::string(portPlaceholder) : target.port);
    std::vector<std::string> commands;
    const std::uint32_t valueSize = type.words32 ? 2 : 1;
    for (std::uint32_t value = 0; value < type.values; value += mbpollMaxValues) {
        const std::uint32_t count = std::min(mbpollMaxValues, type.values - value);
        std::string command = line + " -a " + std::to_string(request.station) + " -t " + type.type + " -r " +
                              std::to_string(request.start + value * valueSize + 1) + " -c " + std::to_string(count);
        if (type.words32 && highWordFirst(plan.tags[request.tags.front()].order.value_or(order))) {
            command += " -B";
        }
        command += " -1 " + where;
        commands.push_back(std::move(command));
    }
    return commands;
}

} // namespace rtuaddr::plan
