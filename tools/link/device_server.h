// The device simulator's side of the link: answers Modbus requests as one or more stations over
// an RTU line or on a TCP port, from an image of every data area of the driver per station.
#pragma once

#include "ground/serial_settings.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rtuaddr::cli {

struct ServerTarget {
    bool tcp = false;
    std::string port;                  // serial port
    std::string address = "127.0.0.1"; // TCP address to listen on
    std::uint32_t tcpPort = 502;
    SerialSettings serial;
};

// A value the simulator starts with: a register (mask 0xFFFF), some bits of a register (mask),
// a coil or a discrete input (value 0 or 1).
struct ServedValue {
    std::uint8_t station;
    std::uint8_t function; // the read function of the area: 0x01 coils, 0x02 inputs, 0x03, 0x04 registers
    std::uint32_t address; // 0-based
    std::uint16_t value;
    std::uint16_t mask;
};

// Serves until the process is ended.  Prints "serving ..." on out once it listens, and with log
// one line per request and its answer; with json each of them as one JSON object.  The result is
// the exit status when the line fails.
int runServer(const ServerTarget &target, const std::vector<std::uint8_t> &stations,
              const std::vector<ServedValue> &values, bool log, bool json, std::FILE *out, std::FILE *err);

// CRC-16 of Modbus RTU (polynomial 0xA001, initial 0xFFFF), low byte sent first.
[[nodiscard]] std::uint16_t rtuCrc(const std::uint8_t *data, std::size_t length);

} // namespace rtuaddr::cli
