// The protocol's limits that every layer of the tool counts with: the stations a master polls,
// and how much one request may read or write (Modbus application protocol, PDU of 253 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtuaddr::protocol {

// One read request: holding or input registers (0x03, 0x04), coils or discrete inputs (0x01,
// 0x02).
inline constexpr std::uint32_t maxReadRegisters = 125;
inline constexpr std::uint32_t maxReadBits = 2000;

// One write request: holding registers (0x10), coils (0x0F).
inline constexpr std::uint32_t maxWriteRegisters = 123;
inline constexpr std::uint32_t maxWriteBits = 1968;

// The frames: a PDU of 253 bytes at most (function code and data); on an RTU line the station
// before it and the CRC after it (256 bytes); over TCP the MBAP header (transaction id, protocol
// id, length, unit id: 7 bytes, the unit id counted in the PDU's place) before it (260 bytes).
inline constexpr std::size_t maxPduBytes = 253;
inline constexpr std::size_t maxRtuFrameBytes = 256;
inline constexpr std::size_t mbapHeaderBytes = 7;
inline constexpr std::size_t maxTcpFrameBytes = mbapHeaderBytes - 1 + 1 + maxPduBytes;

// Stations a Modbus RTU master polls; 0 is the broadcast address, to which no device replies.
inline constexpr std::uint32_t firstPolledStation = 1;
inline constexpr std::uint32_t lastPolledStation = 247;

// The unit id of a device behind a Modbus TCP address, besides 0 to 247 (libmodbus sends these).
inline constexpr std::uint32_t tcpUnitStation = 255;

// True when a request to the station is sent at all: stations 1 to 247 on a serial line (0 is a
// broadcast that gets no reply); 0 to 247 and 255 over Modbus TCP.  read sends nothing to any
// other station, so the plan gives it no mbpoll command and no time on the line.
[[nodiscard]] constexpr bool isSentToStation(std::uint32_t station, bool tcp) noexcept {
    if (tcp) {
        return station <= lastPolledStation || station == tcpUnitStation;
    }
    return station >= firstPolledStation && station <= lastPolledStation;
}

} // namespace rtuaddr::protocol
