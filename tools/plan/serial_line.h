// The serial line and what it costs (its settings are ground/serial_settings.h): the time one
// scan of a request plan takes on the wire, the bytes of each request over Modbus TCP, and the mbpoll
// command that sends each request as printed.
#pragma once

#include "ground/serial_settings.h"
#include "plan/request_plan.h"
#include "plan/value_codec.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::plan {

// Bytes of the RTU frames of a read request and of its normal response: station, function,
// data and CRC.
struct FrameBytes {
    std::uint32_t request;
    std::uint32_t response;
};
[[nodiscard]] FrameBytes rtuFrameBytes(const Request &request);

// Bytes of the same request and response over Modbus TCP: the 7-byte MBAP header (transaction,
// protocol, length, unit id) and the PDU, with no station byte and no CRC.
[[nodiscard]] FrameBytes tcpFrameBytes(const Request &request);

// Time of one request on the line, in microseconds: both frames' characters, the silence of
// 3.5 characters after each frame (1750 us above 19200 baud, where the line standard fixes it)
// and the device's turnaround.
struct RequestTime {
    double frames;
    double silence;
    double turnaround;
    [[nodiscard]] double total() const { return frames + silence + turnaround; }
};
[[nodiscard]] RequestTime requestTime(const Request &request, const ground::SerialSettings &serial,
                                      double turnaroundMicros);

// Where an mbpoll command talks: a serial port (empty: a placeholder) or a Modbus TCP host.
struct MbpollTarget {
    bool tcp = false;
    std::string port;
    std::string host;
    std::uint32_t tcpPort = 502;
};

// The placeholder printed for a serial port that was not given.
inline constexpr std::string_view portPlaceholder = "SERIAL_PORT";

// mbpoll's limit on the values of one call (-c 1 to 125).
inline constexpr std::uint32_t mbpollMaxValues = 125;

// The mbpoll commands that send the request once: "mbpoll -m rtu -b 9600 -P even -d 8 -s 1 -a 1
// -t 4 -r 1 -c 2 -1 /dev/ttyUSB0".  Registers that the request's tags fill exactly with 32-bit
// integers or floats are read as such (-t 4:int, -t 4:float; -B for high-word-first).  One
// command per request, more only where it holds more values than mbpoll reads in one call;
// none for a request to a station that is not sent to (isSentToStation).
[[nodiscard]] std::vector<std::string> mbpollCommands(const RequestPlan &plan, const Request &request,
                                                      const ground::SerialSettings &serial, const MbpollTarget &target,
                                                      ByteOrder order);

} // namespace rtuaddr::plan
