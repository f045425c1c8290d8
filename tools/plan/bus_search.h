// The search for the devices on a line: the serial settings to try, in order, and how long each
// try waits, from the frames' time on the wire at that setting and the device's turnaround.
#pragma once

#include "plan/serial_line.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::plan {

// The rates tried when none are given: the driver's 9600 baud first, then the rates devices ship
// with most, faster ones before slower ones.
inline constexpr std::array<std::uint32_t, 8> searchedBaudRates{9600, 19200, 38400, 57600, 115200, 4800, 2400, 1200};
// The Modbus serial-line default even parity first, then none and odd.
inline constexpr std::array<ground::Parity, 3> searchedParities{ground::Parity::Even, ground::Parity::None,
                                                                ground::Parity::Odd};

struct SearchSettings {
    std::vector<std::uint32_t> bauds{searchedBaudRates.begin(), searchedBaudRates.end()};
    std::vector<ground::Parity> parities{searchedParities.begin(), searchedParities.end()};
    std::vector<std::uint8_t> stopBits{1};
};

// Every combination, the baud rate slowest to change, then parity, then stop bits.
[[nodiscard]] std::vector<ground::SerialSettings> settingsOrder(const SearchSettings &search);

// A list of baud rates ("9600,19200"), parities ("even,none") or stop bits ("1,2"), as the user
// gives them; the message of the first bad item.
[[nodiscard]] std::optional<std::string> readBaudList(std::string_view text, std::vector<std::uint32_t> &bauds);
[[nodiscard]] std::optional<std::string> readParityList(std::string_view text, std::vector<ground::Parity> &parities);
[[nodiscard]] std::optional<std::string> readStopBitsList(std::string_view text, std::vector<std::uint8_t> &stopBits);

// Stations as "1-247", "3,17,200" or "1-10,200": each from low to high, in the order given, once.
[[nodiscard]] std::optional<std::string> readStationList(std::string_view text, std::uint32_t low, std::uint32_t high,
                                                         std::vector<std::uint8_t> &stations);

// The most one try on a serial line takes, in microseconds: the probe (a read of one register)
// and its answer on the wire, the silences after both, and the turnaround.
[[nodiscard]] double serialTryMicros(const ground::SerialSettings &serial, std::uint32_t turnaroundMs);
// How long a try waits for the answer's first byte: the probe on the wire and the turnaround.  A
// silent station costs no more than that; an answer that began is read for up to serialTryMicros.
[[nodiscard]] double serialFirstByteMicros(const ground::SerialSettings &serial, std::uint32_t turnaroundMs);

// Over Modbus TCP there are no frames to time: a try waits the turnaround for the answer's first
// byte, and an answer that began has an allowance for the network on top to arrive whole.
inline constexpr std::uint32_t tcpAllowanceMs = 50;
[[nodiscard]] double tcpTryMicros(std::uint32_t turnaroundMs);
[[nodiscard]] double tcpFirstByteMicros(std::uint32_t turnaroundMs);

// "7 min 25 s", "12.4 s", "850 ms".
[[nodiscard]] std::string durationText(double micros);

// "9600 8E1": the setting in the short form that device manuals print.
[[nodiscard]] std::string shortSerial(const ground::SerialSettings &serial);

} // namespace rtuaddr::plan
