// Probing a line for devices: one short request to a station and what came back, told apart
// finely enough to count the noise of a wrong setting (a wrong CRC, bytes that are no answer),
// and the identification a device gives of itself.  The serial port is opened at the setting as
// the tool's own line (libmodbus only connects over TCP); the frames are sent and read here,
// every byte seen, where a library would fold every fault into a timeout.
#pragma once

#include "link/modbus_link.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rtuaddr::link {

struct ProbeLine;
struct ProbeLineDeleter {
    void operator()(ProbeLine *line) const;
};
using ProbeHandle = std::unique_ptr<ProbeLine, ProbeLineDeleter>;

struct OpenedProbe {
    ProbeHandle line;
    ground::LinkError error;
};

// Opens the serial port at target.serial, or the TCP connection.
[[nodiscard]] OpenedProbe openProbeLine(const ground::LinkTarget &target);

enum class ProbeResult : std::uint8_t {
    Answer,    // a normal response: a device
    Exception, // an exception response: a device too
    Gateway,   // exception 0A or 0B from a Modbus TCP gateway: no device behind that unit id
    Silent,    // nothing came
    BadCrc,    // a frame of the right shape whose CRC is wrong
    Garbage,   // bytes that are no answer of this station
    LineLost,  // the port or connection failed
};

struct ProbeReply {
    ProbeResult result = ProbeResult::Silent;
    std::uint8_t exception = 0;
    std::vector<std::uint8_t> pdu;             // the answer's function code and data, for Answer
    std::size_t strayBytes = 0;                // bytes that came between tries and were no answer (noise)
    std::string detail;                        // the system's words, for LineLost
    std::optional<std::uint8_t> lateStation{}; // an earlier station's answer came before or during this try
    bool echoed = false; // garbage that begins with the request itself: the line echoes what is sent
};

// How long a try waits, both counted from its start, before its request is sent: for the
// answer's first byte (a line still silent then holds no answer to this try, which ends), and for
// the whole of an answer that began, which is read to its end or judged as it stands then.
struct TryWait {
    double firstByteMicros = 0;
    double wholeMicros = 0;
};

// Sends the request pdu (function code and data) to the station and reads its answer within wait.
[[nodiscard]] ProbeReply transact(ProbeLine &line, std::uint8_t station, const std::vector<std::uint8_t> &pdu,
                                  const TryWait &wait);
// The same, up to waitMicros for the first byte and for the whole answer alike.
[[nodiscard]] ProbeReply transact(ProbeLine &line, std::uint8_t station, const std::vector<std::uint8_t> &pdu,
                                  double waitMicros);

// Waits up to waitMicros after the last try of a setting for an answer that comes late: the
// station it is from.
[[nodiscard]] std::optional<std::uint8_t> awaitLateAnswer(ProbeLine &line, std::uint8_t function, double waitMicros);

// A read of one item: function 0x01 to 0x04 at the 0-based address.
[[nodiscard]] ProbeReply probeStation(ProbeLine &line, std::uint8_t station, std::uint8_t function,
                                      std::uint32_t address, const TryWait &wait);

// Report Server ID (0x11): the answer's PDU for Answer.
[[nodiscard]] ProbeReply reportServerId(ProbeLine &line, std::uint8_t station, double waitMicros);

} // namespace rtuaddr::link
