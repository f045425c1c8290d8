// The device simulator's side of the link: answers Modbus requests as one or more stations over
// an RTU line or on a TCP port (Modbus TCP, or RTU frames as a serial device server passes them),
// from an image of every data area of the driver per station.
// It finds each request itself (protocol/request_framing.h) and answers it over the image
// (simulator/image_handler.h); many TCP clients are served from one thread without blocking, and no
// client can hold up another or end the simulator.
#pragma once

#include "ground/link_types.h"
#include "ground/serial_settings.h"
#include "protocol/request_framing.h"
#include "simulator/behaviours.h"
#include "simulator/image_handler.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rtuaddr::simulator {

struct ServerTarget {
    ground::Transport transport = ground::Transport::Rtu; // on a serial line, Modbus TCP, or RTU frames over TCP
    std::string port;                                     // serial port
    std::string address = "127.0.0.1";                    // TCP address to listen on
    std::uint32_t tcpPort = 502;
    ground::SerialSettings serial;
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

// Faults the simulator shows on purpose, to try a client's handling of them.
struct ServedFaults {
    std::vector<std::uint8_t> missingFunctions; // answered with exception 01
    std::uint32_t delayMs = 0;                  // before every answer
    std::uint32_t busyEvery = 0;                // every Nth request gets exception 06
    std::uint32_t dropEvery = 0;                // every Nth request gets no answer
    std::vector<AddressException> exceptions;   // a request touching the address gets the code
};

struct ServeSetup {
    std::vector<std::uint8_t> stations;
    bool anyUnit = false; // over TCP: answer every unit id (as the first station)
    std::vector<ServedValue> values;
    std::vector<ServedBehaviour> behaviours;
    ServedFaults faults;
    PresentAddresses present; // empty: every address of the driver
    DeviceIdentity identity;  // used when identified
    bool identified = false;
    std::uint32_t maxConnections = 64;
    bool echo = false; // every byte received is sent back at once, as an echoing RS-485 adapter does
    bool log = false;  // one line per request and its answer
    bool json = false; // the banner and the log as JSON objects
};

// Serves until the process is ended (Ctrl-C or a termination request: the serial port's
// settings are put back).  Prints "serving ..." on out once it listens.  The result is 0 when
// ended, else the exit status when the line fails.
int runServer(const ServerTarget &target, const ServeSetup &setup, std::FILE *out, std::FILE *err);

} // namespace rtuaddr::simulator
