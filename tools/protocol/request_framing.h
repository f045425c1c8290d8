// How the simulator finds whole requests in the bytes it receives: a Modbus RTU frame by its
// function's layout and its CRC, a Modbus TCP frame by its MBAP header, and the length of the
// PDU each function code requires.  Plain functions over byte spans, without I/O, so that a
// short, long or forged frame is told apart before anything reads its fields.
#pragma once

#include "protocol/crc.h"
#include "protocol/limits.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace rtuaddr::protocol {

// The length of the request PDU of the function in pdu[0], from its first bytes: the length,
// 0 while the bytes so far do not tell it yet (the byte count is still to come), or -1 for a
// function whose requests have no layout here (its frame is found by its CRC alone).
[[nodiscard]] int requestPduLength(std::span<const std::uint8_t> pdu);

enum class FrameCut : std::uint8_t {
    NeedMore, // the bytes so far are the start of a frame, or may be
    Frame,    // length bytes at the start are one frame (for RTU: with a good CRC)
    Skip,     // length bytes at the start are one frame that is no Modbus request (TCP protocol id not 0)
    Garbage,  // the bytes at the start are no frame: drop them all (and for TCP, the connection)
};

struct Cut {
    FrameCut cut = FrameCut::NeedMore;
    std::size_t length = 0;
};

// The first RTU frame in bytes.  quiet tells that the line has been silent for 3.5 characters
// since the last byte.  A frame ends where its function's layout says and its CRC holds; where
// the CRC does not hold there (a frame shorter or longer than its function needs, another
// station's answer, a function without a layout), at the first length whose CRC holds, looked
// for once all the bytes the layout asks for are in, or the line is quiet.  The bytes are no
// frame when all the layout asks for is in, or the most a frame can be, and no CRC holds.
[[nodiscard]] Cut cutRtuFrame(std::span<const std::uint8_t> bytes, bool quiet);

// The first Modbus TCP frame in bytes, by its MBAP header: a length from 2 to 254 (unit id and
// PDU), else the stream cannot be trusted past this point.
[[nodiscard]] Cut cutTcpFrame(std::span<const std::uint8_t> bytes);

} // namespace rtuaddr::protocol
