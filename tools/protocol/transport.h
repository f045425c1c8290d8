// The transports the tool speaks, as one record each: what differs between Modbus RTU on a serial
// line, Modbus TCP, and RTU frames over a TCP connection (a serial device server), so that the
// link, the probe and the simulator build, cut and check frames by the record and never by a
// copy of the code for each.  The frames themselves are built in protocol/frames.h.
#pragma once

#include "ground/link_types.h"
#include "protocol/limits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace rtuaddr::protocol {

// Columns:
//   transport    the transport the row describes
//   name         as messages name it
//   connection   reached over a TCP connection (a host and port), not a serial port
//   mbap         the MBAP header frames the PDU (transaction and unit id); else station and CRC
//   serialLine   a serial line carries the frames (here or behind the server): one request at a
//                time, its time at the line's rate, a late answer told by time alone, an echo
//   pduOffset    bytes of the frame before the PDU
//   trailer      bytes after the PDU (the CRC)
//   maxFrame     the longest frame
struct TransportRecord {
    ground::Transport transport;
    std::string_view name;
    bool connection;
    bool mbap;
    bool serialLine;
    std::size_t pduOffset;
    std::size_t trailer;
    std::size_t maxFrame;
};

// clang-format off
inline constexpr std::array<TransportRecord, 3> transportTable{{
    {.transport = ground::Transport::Rtu, .name = "Modbus RTU", .connection = false, .mbap = false, .serialLine = true,
     .pduOffset = 1, .trailer = 2, .maxFrame = maxRtuFrameBytes},
    {.transport = ground::Transport::Tcp, .name = "Modbus TCP", .connection = true, .mbap = true, .serialLine = false,
     .pduOffset = mbapHeaderBytes, .trailer = 0, .maxFrame = maxTcpFrameBytes},
    {.transport = ground::Transport::RtuOverTcp, .name = "RTU over TCP", .connection = true, .mbap = false,
     .serialLine = true, .pduOffset = 1, .trailer = 2, .maxFrame = maxRtuFrameBytes},
}};
// clang-format on

static_assert(transportTable[0].transport == ground::Transport::Rtu &&
              transportTable[1].transport == ground::Transport::Tcp &&
              transportTable[2].transport == ground::Transport::RtuOverTcp);
static_assert(transportTable[0].pduOffset + maxPduBytes + transportTable[0].trailer == maxRtuFrameBytes);
static_assert(transportTable[1].pduOffset - 1 + maxPduBytes == maxTcpFrameBytes - 1);
// Every transport frames either by the MBAP header or by station and CRC, and only RTU framing
// rides on a serial line.
static_assert(transportTable[1].mbap != transportTable[1].serialLine &&
              transportTable[2].mbap != transportTable[2].serialLine);

[[nodiscard]] constexpr const TransportRecord &transportOf(ground::Transport transport) noexcept {
    return transportTable[static_cast<std::size_t>(transport)];
}

// The frame of a request PDU: station, PDU and CRC, or the MBAP header with the transaction id.
[[nodiscard]] std::vector<std::uint8_t> requestFrame(const TransportRecord &wire, std::uint16_t transaction,
                                                     std::uint8_t station, std::span<const std::uint8_t> pdu);

// The length of the whole answer frame that starts with bytes: 0 while it cannot be told yet.
[[nodiscard]] std::size_t answerFrameLength(const TransportRecord &wire, std::span<const std::uint8_t> bytes);

// Checks a whole answer frame against the request it was read for.
[[nodiscard]] ground::LinkError checkAnswerFrame(const TransportRecord &wire, std::uint16_t transaction,
                                                 std::uint8_t station, std::span<const std::uint8_t> request,
                                                 std::span<const std::uint8_t> frame);

// The PDU inside a whole frame.
[[nodiscard]] std::span<const std::uint8_t> framePdu(const TransportRecord &wire, std::span<const std::uint8_t> frame);

} // namespace rtuaddr::protocol
