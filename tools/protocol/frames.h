// The client's frames: the PDU of every request the link sends, its ADU on an RTU line (station,
// PDU, CRC) or over Modbus TCP (MBAP header, PDU), the length of an answer once its first bytes
// are in, and whether a whole answer answers the request it was read for.  Plain functions with
// no I/O, so that every rule of an answer is checked in one place and tested as a table.
#pragma once

#include "ground/link_types.h"
#include "protocol/function_codes.h"
#include "protocol/limits.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::protocol {

// The PDUs: function code, then the data as Modbus lays it out (big-endian words; coils packed
// eight to a byte, the lowest-numbered in the lowest bit).
[[nodiscard]] std::vector<std::uint8_t> readPdu(std::uint8_t function, std::uint32_t start, std::uint32_t quantity);
[[nodiscard]] std::vector<std::uint8_t> writeCoilPdu(std::uint32_t address, bool on);                           // 0x05
[[nodiscard]] std::vector<std::uint8_t> writeCoilsPdu(std::uint32_t start, std::span<const std::uint8_t> bits); // 0x0F
[[nodiscard]] std::vector<std::uint8_t> writeRegisterPdu(std::uint32_t address, std::uint16_t value);           // 0x06
[[nodiscard]] std::vector<std::uint8_t> writeRegistersPdu(std::uint32_t start,
                                                          std::span<const std::uint16_t> registers); // 0x10
[[nodiscard]] std::vector<std::uint8_t> maskWritePdu(std::uint32_t address, std::uint16_t andMask,
                                                     std::uint16_t orMask); // 0x16
// Diagnostics, Return Query Data (0x08, sub-function 0000): a harmless request whose answer
// repeats the data, and so tells which request it answers.
[[nodiscard]] std::vector<std::uint8_t> diagnosticsEchoPdu(std::uint16_t data);

// The frame on an RTU line: station, PDU, CRC (low byte first).
[[nodiscard]] std::vector<std::uint8_t> rtuAdu(std::uint8_t station, std::span<const std::uint8_t> pdu);
// The frame over Modbus TCP: transaction id, protocol id 0, length, unit id, PDU.
[[nodiscard]] std::vector<std::uint8_t> tcpAdu(std::uint16_t transaction, std::uint8_t unit,
                                               std::span<const std::uint8_t> pdu);

// What the length of an answer with a function the reader did not ask with is taken to be.
enum class OtherAnswer : std::uint8_t {
    Shortest,    // the client: station, function and CRC, so that its CRC is checked at once
    UntilItsEnd, // the bus probe: only its end tells (0x2B's objects; anything a device sends)
};

// The length of the whole RTU answer that starts with bytes, as its function code and byte count
// tell: 0 while they are not in yet, and for an answer whose length only its end tells.  An
// exception is 5 bytes; a read's (and for the probe, Report Server ID's) 5 and its byte count.
[[nodiscard]] std::size_t rtuAnswerLength(std::span<const std::uint8_t> bytes,
                                          OtherAnswer other = OtherAnswer::Shortest);

// The length of the whole Modbus TCP answer that starts with bytes: 0 until the MBAP header's
// length field is in.
[[nodiscard]] std::size_t tcpAnswerLength(std::span<const std::uint8_t> bytes);

// The bytes of a read request's PDU (function, start, quantity) and of its normal answer's PDU
// (function, byte count, the data), for the time a read takes on the line.
inline constexpr std::size_t readRequestPduBytes = 5;
[[nodiscard]] constexpr std::size_t readAnswerPduBytes(std::uint8_t function, std::uint32_t quantity) noexcept {
    const bool registers = function == function::readHoldingRegisters || function == function::readInputRegisters;
    return 2 + (registers ? 2 * std::size_t{quantity} : (std::size_t{quantity} + 7) / 8);
}

// The length of the normal answer's PDU to a request PDU, for the time the answer takes.
[[nodiscard]] std::size_t answerPduLength(std::span<const std::uint8_t> request);

// Whether the answer of an RTU line may be the request itself (an echoing adapter): not for the
// functions whose normal answer repeats the request (0x05, 0x06, 0x16), where an echo cannot be told.
[[nodiscard]] bool echoCanBeTold(std::span<const std::uint8_t> request);

// The harmless request that tells whether a line echoes before a write whose answer could be its
// echo (echoCanBeTold false): a read of the one coil or holding register the write names.
[[nodiscard]] std::vector<std::uint8_t> echoProbePdu(std::span<const std::uint8_t> request);

// How many of the bytes read after sending are the start of the frame sent (its echo, or the
// start of it): the count while every byte read matches, else 0.
[[nodiscard]] std::size_t echoedBytes(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> bytes);

// Checks a whole answer PDU against the request PDU it was read for: the function (or its
// exception), the byte count, and the address, quantity or value a write answer repeats.
[[nodiscard]] ground::LinkError checkAnswerPdu(std::span<const std::uint8_t> request,
                                               std::span<const std::uint8_t> answer);

// Checks a whole RTU answer frame: its CRC, the station, then the PDU.
[[nodiscard]] ground::LinkError checkRtuAnswer(std::uint8_t station, std::span<const std::uint8_t> request,
                                               std::span<const std::uint8_t> frame);

// Checks a whole Modbus TCP answer: protocol id, transaction id, unit id, then the PDU.
[[nodiscard]] ground::LinkError checkTcpAnswer(std::uint16_t transaction, std::uint8_t unit,
                                               std::span<const std::uint8_t> request,
                                               std::span<const std::uint8_t> frame);

// The parts one after the other, for the link's details.  Appended piece by piece: a chain of +
// on strings trips GCC 12's -Wrestrict false positive in the 32-bit Windows build.
[[nodiscard]] std::string joinedText(std::initializer_list<std::string_view> parts);

} // namespace rtuaddr::protocol
