/*
 * Picks the TCP or the RTU form of each frame operation by the record's mbap flag, so RTU over TCP
 * takes the same path as a serial line.
 */
#include "protocol/transport.h"

#include "protocol/frames.h"

namespace rtuaddr::protocol {

using namespace rtuaddr::ground;

std::vector<std::uint8_t> requestFrame(const TransportRecord &wire, std::uint16_t transaction, std::uint8_t station,
                                       std::span<const std::uint8_t> pdu) {
    // The RTU form drops the transaction id, as its frame has no field for it.
    return wire.mbap ? tcpAdu(transaction, station, pdu) : rtuAdu(station, pdu);
}

std::size_t answerFrameLength(const TransportRecord &wire, std::span<const std::uint8_t> bytes) {
    return wire.mbap ? tcpAnswerLength(bytes) : rtuAnswerLength(bytes);
}

LinkError checkAnswerFrame(const TransportRecord &wire, std::uint16_t transaction, std::uint8_t station,
                           std::span<const std::uint8_t> request, std::span<const std::uint8_t> frame) {
    return wire.mbap ? checkTcpAnswer(transaction, station, request, frame) : checkRtuAnswer(station, request, frame);
}

std::span<const std::uint8_t> framePdu(const TransportRecord &wire, std::span<const std::uint8_t> frame) {
    // Without this test the unsigned subtraction below could wrap. An RTU frame of 8 bytes leaves
    // 8 - 1 - 2 = 5 for the PDU.
    if (frame.size() < wire.pduOffset + wire.trailer) {
        return {};
    }
    return frame.subspan(wire.pduOffset, frame.size() - wire.pduOffset - wire.trailer);
}

} // namespace rtuaddr::protocol
