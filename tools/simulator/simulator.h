// The simulator's stations, apart from how their requests arrive: one image per station, the
// answer to each request with the faults asked for, and the request log.  The RTU line and the
// TCP port (rtu_service.cpp, tcp_service.cpp) hand it whole requests.
#pragma once

#include "simulator/device_server.h"

#include <array>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace rtuaddr::simulator {

struct SimulatedAnswer {
    bool send = false; // false: no answer (a station not served, a broadcast, a dropped request)
    std::size_t length = 0;
    std::array<std::uint8_t, protocol::maxPduBytes> pdu{};
};

class Simulator {
public:
    Simulator(const ServeSetup &setup, std::FILE *out);

    // The answer to one request PDU for a station: the RTU station (0: a broadcast, which is
    // carried out and not answered) or the TCP unit id.
    SimulatedAnswer answer(std::uint8_t station, std::span<const std::uint8_t> pdu, bool tcp);

    // Log lines for what gets no answer: bytes that are no frame, a client dropped.
    void noteIgnored(std::string_view reason, std::span<const std::uint8_t> bytes);
    void noteClient(std::string_view event);

    // Moves the values that have a behaviour; the longest wait before the next call.
    void advance();
    [[nodiscard]] int idleWaitMillis() const { return behaviours_.empty() ? 200 : 20; }

    [[nodiscard]] std::uint8_t firstStation() const { return images_.begin()->first; }
    [[nodiscard]] std::uint32_t delayMs() const { return setup_.faults.delayMs; }
    [[nodiscard]] bool logging() const { return setup_.log || setup_.json; }
    [[nodiscard]] bool echoes() const { return setup_.echo; }

private:
    void note(std::uint8_t station, std::span<const std::uint8_t> pdu, const std::string &outcome);
    void print(const std::string &line) const;

    const ServeSetup &setup_;
    std::FILE *out_;
    std::map<std::uint8_t, StationImage> images_;
    HandlerSetup handler_;
    std::uint64_t requests_ = 0;
    Behaviours behaviours_;
};

// The request in words: "0x03 holding registers 40001 to 40002".
[[nodiscard]] std::string describeRequest(std::span<const std::uint8_t> pdu);

// "serving stations 1, 2 on 127.0.0.1:1502", or as a JSON object with --json.
[[nodiscard]] std::string servingBanner(const ServeSetup &setup, const std::vector<std::uint8_t> &stations,
                                        const std::string &where);

int serveRtu(const ServerTarget &target, Simulator &simulator, const std::string &banner, std::FILE *out,
             std::FILE *err);
int serveTcp(const ServerTarget &target, const ServeSetup &setup, Simulator &simulator, std::FILE *out, std::FILE *err);

} // namespace rtuaddr::simulator
