#include "protocol/request_framing.h"
#include "protocol/function_codes.h"

#include <algorithm>

namespace rtuaddr::protocol {

namespace {

constexpr std::size_t shortestRtuFrame = 4; // station, function, CRC

// The shortest length from 4 bytes on at which the bytes end with the CRC of what comes before,
// or 0: one pass, the CRC carried along.
std::size_t firstCrcEnd(std::span<const std::uint8_t> bytes) {
    const std::size_t limit = std::min(bytes.size(), maxRtuFrameBytes);
    std::uint16_t crc = rtuCrc(bytes.data(), shortestRtuFrame - crcBytes - 1);
    for (std::size_t body = shortestRtuFrame - crcBytes; body + crcBytes <= limit; ++body) {
        crc = crcStep(crc, bytes[body - 1]);
        if (bytes[body] == (crc & 0xFFU) && bytes[body + 1] == (crc >> 8U)) {
            return body + crcBytes;
        }
    }
    return 0;
}

// The length a PDU declares through a byte count at pdu[countAt], after fixed bytes before it.
int countedLength(std::span<const std::uint8_t> pdu, std::size_t countAt) {
    return pdu.size() <= countAt ? 0 : static_cast<int>(countAt + 1 + pdu[countAt]);
}

} // namespace

int requestPduLength(std::span<const std::uint8_t> pdu) {
    if (pdu.empty()) {
        return 0;
    }
    switch (pdu[0]) {
    case function::readCoils: // read coils, discrete inputs, holding and input registers: address, quantity
    case function::readDiscreteInputs:
    case function::readHoldingRegisters:
    case function::readInputRegisters:
    case function::writeSingleCoil: // write one coil or register: address, value
    case function::writeSingleRegister:
    case 0x08: // diagnostics: sub-function, data
        return 5;
    case 0x07: // read exception status, the event counter and log, report server id: no data
    case 0x0B:
    case 0x0C:
    case function::reportServerId:
        return 1;
    case function::writeMultipleCoils: // write coils or registers: address, quantity, byte count, the values
    case function::writeMultipleRegisters:
        return countedLength(pdu, 5);
    case 0x14: // read and write file records: byte count, the sub-requests
    case 0x15:
        return countedLength(pdu, 1);
    case function::maskWriteRegister: // mask write register: address, AND mask, OR mask
        return 7;
    case function::readWriteRegisters: // read/write registers: read address and quantity, write address and quantity,
                                       // byte count, values
        return countedLength(pdu, 9);
    case function::readFifoQueue: // read FIFO queue: address
        return 3;
    case function::encapsulatedInterface: // encapsulated interface: read device identification takes its code and an
                                          // object id
        if (pdu.size() < 2) {
            return 0;
        }
        return pdu[1] == function::readDeviceIdentification ? 4 : -1;
    default:
        return -1;
    }
}

Cut cutRtuFrame(std::span<const std::uint8_t> bytes, bool quiet) {
    if (bytes.size() < 2) {
        return bytes.empty() || !quiet ? Cut{} : Cut{.cut = FrameCut::Garbage, .length = bytes.size()};
    }
    const int pduLength = requestPduLength(bytes.subspan(1, std::min(bytes.size(), maxRtuFrameBytes) - 1));
    const std::size_t laidOut = pduLength > 0 ? static_cast<std::size_t>(pduLength) + 1 + crcBytes : 0;
    if (laidOut != 0 && bytes.size() >= laidOut && crcHolds(bytes.first(laidOut))) {
        return Cut{.cut = FrameCut::Frame, .length = laidOut};
    }
    // Past the layout's end, or without one, the CRC finds the frame's end.  While the layout
    // still expects bytes, only a silence tells that no more are coming.
    const bool allIn = pduLength < 0 || (laidOut != 0 && bytes.size() >= laidOut);
    if (!allIn && !quiet) {
        return Cut{};
    }
    if (const std::size_t length = firstCrcEnd(bytes); length != 0) {
        return Cut{.cut = FrameCut::Frame, .length = length};
    }
    if (bytes.size() >= maxRtuFrameBytes || (quiet && allIn)) {
        return Cut{.cut = FrameCut::Garbage, .length = bytes.size()};
    }
    // The layout asks for more than has come: a pause inside a frame, as USB adapters make.
    return Cut{};
}

Cut cutTcpFrame(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < mbapHeaderBytes) {
        return Cut{};
    }
    const std::size_t length = (std::size_t{bytes[4]} << 8U) | bytes[5];
    if (length < 2 || length > maxPduBytes + 1) {
        return Cut{.cut = FrameCut::Garbage, .length = bytes.size()};
    }
    const std::size_t frame = mbapHeaderBytes - 1 + length;
    if (bytes.size() < frame) {
        return Cut{};
    }
    const bool modbus = bytes[2] == 0 && bytes[3] == 0;
    return Cut{.cut = modbus ? FrameCut::Frame : FrameCut::Skip, .length = frame};
}

} // namespace rtuaddr::protocol
