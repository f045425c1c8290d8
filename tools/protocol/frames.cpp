/*
 * Builds Modbus requests and judges the answers to them, working only on the bytes passed in. A
 * request starts as a PDU, which rtuAdu or tcpAdu wraps for the line or the network. While an
 * answer arrives, the length functions tell how many bytes to wait for; the whole frame then goes
 * to checkRtuAnswer or checkTcpAnswer, which check the envelope and hand the inner PDU to
 * checkAnswerPdu. The request PDU is the reference throughout, so the caller must keep it until
 * its answer has been checked.
 */
#include "protocol/frames.h"
#include "protocol/function_codes.h"

#include "protocol/crc.h"

#include <algorithm>
#include <string>

namespace rtuaddr::protocol {

using namespace rtuaddr::ground;

namespace {

// Only the low 16 bits are written, high byte first: 0x1234 becomes 12 34, and anything above
// 0xFFFF is cut off without notice.
void putWord(std::vector<std::uint8_t> &bytes, std::uint32_t word) {
    bytes.push_back(static_cast<std::uint8_t>((word >> 8U) & 0xFFU));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFFU));
}

// Does not check the range: the caller makes sure that at + 1 lies within bytes.
std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 8U) | bytes[at + 1];
}

// "0x83", "0x3412": a byte or a word in hex, as the messages write function codes and CRCs.
std::string hexNumber(std::uint32_t value, int digits) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string text = "0x";
    // Takes four bits at a time from the top: 0x83 with two digits gives shift 4 for the 8, then
    // shift 0 for the 3. Leading zeros stay, and bits above the given digits are dropped.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        text += hex[(value >> static_cast<unsigned>(shift)) & 0xFU];
    }
    return text;
}

std::string hexByte(std::uint32_t value) {
    return hexNumber(value, 2);
}

LinkError bad(std::string detail) {
    return {.fault = LinkFault::BadResponse, .exception = 0, .detail = std::move(detail)};
}

// The byte count a read answer must give for the request's quantity.
std::size_t readByteCount(std::span<const std::uint8_t> request) {
    // The quantity follows the function code (1 byte) and the start address (2 bytes), hence
    // offset 3.
    const std::uint32_t quantity = wordAt(request, 3);
    // Holds for read requests only, where the two bit functions are numbered below the two
    // register functions. Ten coils take (10 + 7) / 8 = 2 bytes, ten registers 20.
    return request[0] <= function::readDiscreteInputs ? (quantity + 7) / 8 : 2 * std::size_t{quantity};
}

bool isRead(std::uint8_t function) {
    // The four read functions have consecutive codes, 0x01 to 0x04, so a range test covers them.
    return function >= function::readCoils && function <= function::readInputRegisters;
}

} // namespace

std::string joinedText(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text += part;
    }
    return text;
}

std::vector<std::uint8_t> readPdu(std::uint8_t function, std::uint32_t start, std::uint32_t quantity) {
    std::vector<std::uint8_t> pdu{function};
    putWord(pdu, start);
    putWord(pdu, quantity);
    return pdu;
}

std::vector<std::uint8_t> writeCoilPdu(std::uint32_t address, bool on) {
    std::vector<std::uint8_t> pdu{function::writeSingleCoil};
    putWord(pdu, address);
    // Modbus allows just these two values for a single coil: 0xFF00 for on and 0x0000 for off.
    putWord(pdu, on ? 0xFF00 : 0x0000);
    return pdu;
}

std::vector<std::uint8_t> writeCoilsPdu(std::uint32_t start, std::span<const std::uint8_t> bits) {
    std::vector<std::uint8_t> pdu{function::writeMultipleCoils};
    putWord(pdu, start);
    putWord(pdu, static_cast<std::uint32_t>(bits.size()));
    const std::size_t bytes = (bits.size() + 7) / 8;
    // The byte count has one byte to go in, so the caller must keep the number of coils within the
    // protocol's limit.
    pdu.push_back(static_cast<std::uint8_t>(bytes));
    // Starting from zero leaves the unused high bits of the last byte clear, and the loop has only
    // to set bits.
    pdu.resize(pdu.size() + bytes, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] != 0) {
            // The coil data begins at offset 6, after function, start, quantity and byte count.
            // Coil 9 of the request goes to pdu[7], bit 1.
            pdu[6 + i / 8] = static_cast<std::uint8_t>(pdu[6 + i / 8] | (1U << (i % 8)));
        }
    }
    return pdu;
}

std::vector<std::uint8_t> writeRegisterPdu(std::uint32_t address, std::uint16_t value) {
    std::vector<std::uint8_t> pdu{function::writeSingleRegister};
    putWord(pdu, address);
    putWord(pdu, value);
    return pdu;
}

std::vector<std::uint8_t> writeRegistersPdu(std::uint32_t start, std::span<const std::uint16_t> registers) {
    std::vector<std::uint8_t> pdu{function::writeMultipleRegisters};
    putWord(pdu, start);
    putWord(pdu, static_cast<std::uint32_t>(registers.size()));
    // This too must fit one byte, which holds for up to 127 registers.
    pdu.push_back(static_cast<std::uint8_t>(2 * registers.size()));
    for (const std::uint16_t word : registers) {
        putWord(pdu, word);
    }
    return pdu;
}

std::vector<std::uint8_t> maskWritePdu(std::uint32_t address, std::uint16_t andMask, std::uint16_t orMask) {
    std::vector<std::uint8_t> pdu{function::maskWriteRegister};
    putWord(pdu, address);
    putWord(pdu, andMask);
    putWord(pdu, orMask);
    return pdu;
}

std::vector<std::uint8_t> diagnosticsEchoPdu(std::uint16_t data) {
    std::vector<std::uint8_t> pdu{function::diagnostics};
    putWord(pdu, 0x0000); // Return Query Data: the answer repeats the request
    putWord(pdu, data);
    return pdu;
}

std::vector<std::uint8_t> rtuAdu(std::uint8_t station, std::span<const std::uint8_t> pdu) {
    // Reserved and appended byte by byte: GCC 12 warns falsely on an insert into a vector made
    // from one byte.
    std::vector<std::uint8_t> frame;
    // Three bytes more than the PDU: the station in front and the two CRC bytes behind.
    frame.reserve(pdu.size() + 3);
    frame.push_back(station);
    for (const std::uint8_t byte : pdu) {
        frame.push_back(byte);
    }
    const std::uint16_t crc = rtuCrc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8U));
    return frame;
}

std::vector<std::uint8_t> tcpAdu(std::uint16_t transaction, std::uint8_t unit, std::span<const std::uint8_t> pdu) {
    std::vector<std::uint8_t> frame;
    putWord(frame, transaction);
    putWord(frame, 0);
    // The length field counts what follows it, the unit id and the PDU: a read request of 5 bytes
    // gives 6.
    putWord(frame, static_cast<std::uint32_t>(pdu.size() + 1));
    frame.push_back(unit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
}

std::size_t rtuAnswerLength(std::span<const std::uint8_t> bytes, OtherAnswer other) {
    if (bytes.size() < 2) {
        return 0;
    }
    const std::uint8_t function = bytes[1];
    // Exceptions come first, because their function code has the top bit set and would match none
    // of the cases below.
    if (isExceptionAnswer(function)) {
        return 5; // station, function | 0x80, exception code, CRC
    }
    if (isRead(function) || (other == OtherAnswer::UntilItsEnd && function == function::reportServerId)) {
        // The byte count is the third byte. The 5 are station, function, the count itself and the
        // CRC, so ten registers, with a count of 20, make a frame of 25 bytes.
        return bytes.size() < 3 ? 0 : 5 + std::size_t{bytes[2]};
    }
    switch (function) {
    case function::writeSingleCoil:
    case function::writeSingleRegister:
    case function::writeMultipleCoils:
    case function::writeMultipleRegisters:
    case function::diagnostics:
        return 8; // station, function, address, value or quantity (sub-function and data), CRC
    case function::maskWriteRegister:
        return 10; // station, function, address, AND mask, OR mask, CRC
    default:
        return other == OtherAnswer::Shortest ? 4 : 0;
    }
}

std::size_t tcpAnswerLength(std::span<const std::uint8_t> bytes) {
    // The length field sits at offset 4 and counts from offset 6 on. An answer with five registers
    // has 13 there (unit, function, byte count, 10 data bytes), so the frame is 19 bytes.
    return bytes.size() < 6 ? 0 : 6 + wordAt(bytes, 4);
}

std::size_t answerPduLength(std::span<const std::uint8_t> request) {
    if (isRead(request[0])) {
        return 2 + readByteCount(request);
    }
    // Function, address and one word make 5 bytes; a mask write repeats two words and makes 7.
    return request[0] == function::maskWriteRegister ? 7 : 5;
}

bool echoCanBeTold(std::span<const std::uint8_t> request) {
    // A read is answered with a byte count and data in place of start and quantity, and a multiple
    // write with less than was sent, so the normal answer differs from the request. Every other
    // function counts as one that cannot be told.
    return isRead(request[0]) || request[0] == function::writeMultipleCoils ||
           request[0] == function::writeMultipleRegisters;
}

std::vector<std::uint8_t> echoProbePdu(std::span<const std::uint8_t> request) {
    // Whatever is not a single coil write is taken to name a holding register, which covers the
    // register write and the mask write. The address is at offset 1 in all of them.
    const std::uint8_t function =
        request[0] == function::writeSingleCoil ? function::readCoils : function::readHoldingRegisters;
    return readPdu(function, wordAt(request, 1), 1);
}

std::size_t echoedBytes(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> bytes) {
    // Only the part both have is compared. With 8 bytes sent, 3 matching bytes read give 3, and 12
    // bytes read that begin with the whole request give 8; one differing byte within that part
    // gives 0.
    const std::size_t compared = std::min(sent.size(), bytes.size());
    return std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(compared), sent.begin()) ? compared
                                                                                                          : 0;
}

LinkError checkAnswerPdu(std::span<const std::uint8_t> request, std::span<const std::uint8_t> answer) {
    const std::uint8_t function = request[0];
    if (answer.empty()) {
        return bad("an empty answer");
    }
    // An exception repeats the function with its top bit set, 0x83 for 0x03, followed by one code
    // byte. It is a well-formed answer, so it gets its own fault and carries the code to the
    // caller.
    if (answer[0] == (function | 0x80U)) {
        if (answer.size() != 2) {
            return bad(joinedText({"an exception answer of ", std::to_string(answer.size() + 1), " bytes"}));
        }
        return {.fault = LinkFault::Exception, .exception = answer[1], .detail = {}};
    }
    if (answer[0] != function) {
        return bad(joinedText({"function ", hexByte(answer[0]), " in the answer to ", hexByte(function)}));
    }
    if (isRead(function)) {
        const std::size_t expected = readByteCount(request);
        // The count the device states and the bytes that really came must both fit the request.
        // For ten registers that is a count of 20 in a PDU of 22 bytes. The size test stands first
        // because answer[1] may not exist.
        if (answer.size() < 2 || answer[1] != expected || answer.size() != 2 + expected) {
            // What came and what was due: the byte count the answer gives and the data bytes it
            // brings, against the bytes the quantity asked for takes.
            const std::size_t came = answer.size() < 2 ? 0 : answer.size() - 2;
            const std::string count =
                answer.size() < 2 ? "no byte count" : "a byte count of " + std::to_string(answer[1]);
            return bad(joinedText({std::to_string(came), came == 1 ? " data byte" : " data bytes", " with ", count,
                                   ", where the quantity asked for takes ", std::to_string(expected)}));
        }
        return {};
    }
    // A write answer repeats the address and the value, quantity or masks of the request.
    const std::size_t repeated = function == function::maskWriteRegister ? 7 : 5;
    // The size is compared first, so that equal reads no further than the repeated part. A
    // multiple write request goes on with its data after these 5 bytes, and that data is not
    // looked at.
    if (answer.size() != repeated || !std::equal(answer.begin(), answer.end(), request.begin())) {
        return bad(joinedText({"the answer does not repeat the address and ",
                               function == function::writeMultipleCoils || function == function::writeMultipleRegisters
                                   ? "quantity"
                                   : "value",
                               " written"}));
    }
    return {};
}

LinkError checkRtuAnswer(std::uint8_t station, std::span<const std::uint8_t> request,
                         std::span<const std::uint8_t> frame) {
    // Station, function and CRC are the least a frame can hold; this also keeps the subtractions
    // from size below from wrapping.
    if (frame.size() < 4) {
        return bad(joinedText({"a frame of ", std::to_string(frame.size()), " bytes"}));
    }
    const std::size_t size = frame.size();
    const std::uint16_t crc = rtuCrc(frame.data(), size - 2);
    const std::uint32_t sent = frame[size - 2] | (std::uint32_t{frame[size - 1]} << 8U);
    // The CRC is checked before any field is read, so that a damaged station byte is reported as a
    // bad CRC and not as an answer from another station.
    if (crc != sent) {
        return {.fault = LinkFault::BadCrc,
                .exception = 0,
                .detail = joinedText({"CRC ", hexNumber(sent, 4), ", the bytes give ", hexNumber(crc, 4)})};
    }
    if (frame[0] != station) {
        return bad(joinedText({"the answer names station ", std::to_string(frame[0])}));
    }
    // Drops the station in front and the CRC behind: a frame of 8 bytes leaves a PDU of 5.
    return checkAnswerPdu(request, frame.subspan(1, size - 3));
}

LinkError checkTcpAnswer(std::uint16_t transaction, std::uint8_t unit, std::span<const std::uint8_t> request,
                         std::span<const std::uint8_t> frame) {
    // Seven bytes of header and at least a function code, so the fields read below exist and the
    // PDU is not empty.
    if (frame.size() < 8) {
        return bad(joinedText({"an MBAP frame of ", std::to_string(frame.size()), " bytes"}));
    }
    if (wordAt(frame, 2) != 0) {
        return bad(joinedText({"protocol id ", std::to_string(wordAt(frame, 2)), ", not 0 (Modbus)"}));
    }
    // Has its own fault, apart from BadResponse, so that the caller can tell an answer belonging
    // to a different request, such as a late one, from a malformed one.
    if (wordAt(frame, 0) != transaction) {
        return {.fault = LinkFault::OtherAnswer,
                .exception = 0,
                .detail = joinedText({"transaction ", std::to_string(wordAt(frame, 0)), ", the request's is ",
                                      std::to_string(transaction)})};
    }
    if (frame[6] != unit) {
        return {.fault = LinkFault::WrongUnit,
                .exception = 0,
                .detail = joinedText({"unit id ", std::to_string(frame[6])})};
    }
    return checkAnswerPdu(request, frame.subspan(7));
}

} // namespace rtuaddr::protocol
