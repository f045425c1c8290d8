// The simulator's request path without a line: frames cut from the bytes as they come, and the
// answers over a station's image, for the frames hostile clients send.
#include "simulator/image_handler.h"
#include "protocol/request_framing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace rtuaddr::simulator {

using namespace rtuaddr::protocol;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Cuts RTU and TCP request frames out of raw bytes and answers request PDUs over a station image,
// comparing exact bytes. The helpers build the input: CRC frames, MBAP headers whose fields may
// lie, and several frames run together. The framing tests look at the verdict and at the number of
// bytes it covers, which tells a caller how much of its buffer to drop. The handler tests start
// behind the framing, with PDUs that have neither station nor CRC. Within one handler test the
// image lives on from request to request, so the order of writes matters there.
Bytes withCrc(Bytes frame) {
    // Computed before anything is appended, so the CRC covers the given bytes and not itself.
    const std::uint16_t crc = rtuCrc(frame.data(), frame.size());
    // RTU sends the CRC low byte first, unlike the other 16-bit fields of a frame.
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8U));
    return frame;
}

// Takes the first part by value, so the shared frames can be joined again in other cases.
Bytes joined(Bytes first, const Bytes &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Byte strings are compared and traced as hex text, so that a failure shows both frames in
// readable form.
std::string hex(const Bytes &bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        constexpr const char *digits = "0123456789ABCDEF";
        text += text.empty() ? "" : " ";
        text += digits[byte >> 4U];
        text += digits[byte & 0xFU];
    }
    return text;
}

// For NeedMore the length is 0, as nothing may be dropped yet; otherwise it is the number of bytes
// the cut covers. The quiet flag says that the line has paused after these bytes.
struct CutCase {
    std::string what;
    Bytes bytes;
    bool quiet;
    FrameCut cut;
    std::size_t length;
};

std::ostream &operator<<(std::ostream &out, const CutCase &c) {
    return out << c.what << ": " << hex(c.bytes) << (c.quiet ? " (quiet)" : "");
}

const Bytes readTwo = withCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x02});
// 0x17 promising 121 registers and carrying none, with a correct CRC.
const Bytes shortReadWrite = withCrc({0x01, 0x17, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x79, 0xF2});
// On a shared line the simulator also hears the answers of other stations. This one must be cut as
// an answer, with its byte count: 3 leading bytes, 4 of data and 2 of CRC make 9. Cut as a request
// of 8 bytes, it would spoil the request behind it.
const Bytes otherStationsAnswer = withCrc({0x05, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
const Bytes otherStationsException = withCrc({0x05, 0x83, 0x02});

TEST(RtuFraming, CutsFramesByLayoutAndCrc) {
    Bytes corrupt = readTwo;
    // Changes the low byte of the address after the CRC was made, so the layout still fits and the
    // CRC does not.
    corrupt[3] ^= 0x01U;
    // The CRC can settle a length that the layout does not give: the unknown function ends at 4
    // bytes, the long read at 9 instead of 8. Silence turns a whole frame with a wrong CRC into
    // garbage, but leaves the first five bytes of a read waiting. At 256 bytes the frame cannot
    // grow any more, so without a CRC that holds it is garbage even before a pause.
    const std::vector<CutCase> cases{
        {"a read", readTwo, false, FrameCut::Frame, 8},
        {"two requests in one read", joined(readTwo, readTwo), false, FrameCut::Frame, 8},
        {"a request not whole yet", Bytes(readTwo.begin(), readTwo.begin() + 5), false, FrameCut::NeedMore, 0},
        {"a pause inside a frame", Bytes(readTwo.begin(), readTwo.begin() + 5), true, FrameCut::NeedMore, 0},
        {"a short 0x17 while bytes may follow", shortReadWrite, false, FrameCut::NeedMore, 0},
        {"a short 0x17 then silence", shortReadWrite, true, FrameCut::Frame, 13},
        {"another station's answer, then a request", joined(otherStationsAnswer, readTwo), false, FrameCut::Frame, 9},
        {"another station's exception, then a request", joined(otherStationsException, readTwo), false,
         FrameCut::Frame, 5},
        {"an unknown function", withCrc({0x01, 0x00}), false, FrameCut::Frame, 4},
        {"a long read", withCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00}), false, FrameCut::Frame, 9},
        {"a wrong CRC, more may come", corrupt, false, FrameCut::NeedMore, 0},
        {"a wrong CRC, then silence", corrupt, true, FrameCut::Garbage, 8},
        {"one byte, then silence", {0x01}, true, FrameCut::Garbage, 1},
        {"the most a frame can be, no CRC", Bytes(256, 0x00), false, FrameCut::Garbage, 256},
    };
    for (const CutCase &c : cases) {
        SCOPED_TRACE(c);
        const Cut cut = cutRtuFrame(c.bytes, c.quiet);
        EXPECT_EQ(cut.cut, c.cut);
        EXPECT_EQ(cut.length, c.length);
    }
}

// The length is written as given, not worked out from the rest, so that a header can promise what
// does not follow. The transaction number is 7 throughout.
Bytes mbap(std::uint16_t protocol, std::uint16_t length, Bytes rest) {
    Bytes frame{0x00, 0x07, static_cast<std::uint8_t>(protocol >> 8U), static_cast<std::uint8_t>(protocol & 0xFFU),
                static_cast<std::uint8_t>(length >> 8U), static_cast<std::uint8_t>(length & 0xFFU)};
    return joined(frame, rest);
}

// The length field counts the unit byte and the PDU: at least 2 for a unit and a function code, at
// most 254 for a unit and 253 PDU bytes. A frame is 6 bytes longer than its length field, so 6
// gives 12.
TEST(TcpFraming, TrustsOnlyAModbusHeaderWithALengthOf2To254) {
    const Bytes read = mbap(0, 6, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    // An impossible length leaves no way to find the next frame, so all 7 bytes at hand are
    // garbage. With a foreign protocol number the length still holds, and exactly that frame of 12
    // bytes is skipped.
    const std::vector<CutCase> cases{
        {"a read", read, false, FrameCut::Frame, 12},
        {"pipelined", joined(read, read), false, FrameCut::Frame, 12},
        {"a header not whole yet", Bytes(read.begin(), read.begin() + 6), false, FrameCut::NeedMore, 0},
        {"a PDU not whole yet", Bytes(read.begin(), read.end() - 1), false, FrameCut::NeedMore, 0},
        {"length 0", mbap(0, 0, {0x01}), false, FrameCut::Garbage, 7},
        {"length 1", mbap(0, 1, {0x01}), false, FrameCut::Garbage, 7},
        {"length 255", mbap(0, 255, {0x01}), false, FrameCut::Garbage, 7},
        {"length 65535", mbap(0, 65535, {0x01}), false, FrameCut::Garbage, 7},
        {"protocol 1", mbap(1, 6, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}), false, FrameCut::Skip, 12},
        {"protocol 0xFFFF", mbap(0xFFFF, 6, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}), false, FrameCut::Skip, 12},
    };
    for (const CutCase &c : cases) {
        SCOPED_TRACE(c);
        // No quiet flag is passed: on a TCP connection a pause says nothing about where a frame
        // ends.
        const Cut cut = cutTcpFrame(c.bytes);
        EXPECT_EQ(cut.cut, c.cut);
        EXPECT_EQ(cut.length, c.length);
    }
}

struct AnswerCase {
    std::string what;
    Bytes pdu;
    Bytes answer;
};

std::ostream &operator<<(std::ostream &out, const AnswerCase &c) {
    return out << c.what << ": " << hex(c.pdu);
}

// The reply buffer has room for the longest PDU, and only the bytes that answerRequest reports are
// kept; the zeros behind them are not part of the answer.
Bytes answerOf(StationImage &image, const HandlerSetup &setup, const Bytes &pdu) {
    std::array<std::uint8_t, maxPduBytes> reply{};
    const std::size_t length = answerRequest(image, setup, pdu, reply);
    return Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(length));
}

TEST(ImageHandler, AnswersEachFunctionAndRefusesWhatItCannotServe) {
    StationImage image = newStationImage();
    image.holdingRegisters[0] = 0x1234;
    image.holdingRegisters[1] = 0xABCD;
    // Coils 1 and 8 fall into different bytes of the answer: coil 1 is bit 1 of the first, 0x02,
    // and coil 8 is bit 0 of the second, 0x01.
    image.coils[1] = 1;
    image.coils[8] = 1;
    // A refusal is the function code with its top bit set and one exception code: 01 for the
    // function, 02 for the address, 03 for a value or a length. 0x63BF is 25535, one past the last
    // holding register at 25534. 0x7E asks for 126 registers where 125 is the most. Function 0x83
    // has the top bit already and comes back unchanged.
    const std::vector<AnswerCase> cases{
        {"two registers", {0x03, 0x00, 0x00, 0x00, 0x02}, {0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD}},
        {"nine coils", {0x01, 0x00, 0x00, 0x00, 0x09}, {0x01, 0x02, 0x02, 0x01}},
        {"no register", {0x03, 0x00, 0x00, 0x00, 0x00}, {0x83, 0x03}},
        {"126 registers", {0x03, 0x00, 0x00, 0x00, 0x7E}, {0x83, 0x03}},
        {"past the last holding register", {0x03, 0x63, 0xBF, 0x00, 0x01}, {0x83, 0x02}},
        {"a read 4 bytes long", {0x03, 0x00, 0x00, 0x00}, {0x83, 0x03}},
        {"a read 6 bytes long", {0x03, 0x00, 0x00, 0x00, 0x01, 0x00}, {0x83, 0x03}},
        {"0x17 promising 121 registers, carrying none",
         {0x17, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x79, 0xF2}, {0x97, 0x03}},
        {"a coil set to 0x1234", {0x05, 0x00, 0x00, 0x12, 0x34}, {0x85, 0x03}},
        {"coils whose byte count is wrong", {0x0F, 0x00, 0x00, 0x00, 0x09, 0x01, 0xFF}, {0x8F, 0x03}},
        {"registers whose byte count is wrong", {0x10, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x01, 0x00, 0x02},
         {0x90, 0x03}},
        {"function 0x00", {0x00}, {0x80, 0x01}},
        {"function 0x07", {0x07}, {0x87, 0x01}},
        {"function 0x83", {0x83, 0x00, 0x00, 0x00, 0x01}, {0x83, 0x01}},
        {"identification without an identity", {0x2B, 0x0E, 0x01, 0x00}, {0xAB, 0x01}},
    };
    // Without a list of present addresses the image alone sets the limits, and without an identity
    // function 0x2B is refused as unknown.
    const HandlerSetup setup;
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c);
        EXPECT_EQ(hex(answerOf(image, setup, c.pdu)), hex(c.answer));
    }
    EXPECT_EQ(image.holdingRegisters[0], 0x1234) << "a refused request leaves the registers as they were";
    EXPECT_EQ(image.holdingRegisters[1], 0xABCD);
}

TEST(ImageHandler, WritesWhatItIsToldAndNothingElse) {
    StationImage image = newStationImage();
    const HandlerSetup setup;
    image.holdingRegisters[5] = 0x00F0;
    // The AND mask 0x00F2 keeps 0xF0 of the register, and the OR mask 0x0025 counts only where the
    // AND mask has zeros, which adds 0x05. The register ends at 0x00F5.
    EXPECT_EQ(hex(answerOf(image, setup, {0x16, 0x00, 0x05, 0x00, 0xF2, 0x00, 0x25})),
              hex({0x16, 0x00, 0x05, 0x00, 0xF2, 0x00, 0x25}));
    EXPECT_EQ(image.holdingRegisters[5], (0x00F0 & 0x00F2) | (0x0025 & ~0x00F2));
    EXPECT_EQ(hex(answerOf(image, setup, {0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x11, 0x22, 0x33, 0x44})),
              hex({0x10, 0x00, 0x01, 0x00, 0x02}));
    // Function 0x17 writes before it reads: the new 0xBEEF in register 0 is already in the answer.
    // The other two registers hold what the request above wrote, so these two must stay in this
    // order.
    EXPECT_EQ(hex(answerOf(image, setup, {0x17, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0xBE, 0xEF})),
              hex({0x17, 0x06, 0xBE, 0xEF, 0x11, 0x22, 0x33, 0x44}));
    // 0x05 is 101 in binary, lowest bit first: coils 2 and 4 are set, coil 3 is cleared, and coils
    // 0, 1 and 5 keep their 0.
    EXPECT_EQ(hex(answerOf(image, setup, {0x0F, 0x00, 0x02, 0x00, 0x03, 0x01, 0x05})),
              hex({0x0F, 0x00, 0x02, 0x00, 0x03}));
    EXPECT_EQ(hex(Bytes(image.coils.begin(), image.coils.begin() + 6)), hex({0, 0, 1, 0, 1, 0}));
}

TEST(ImageHandler, AnswersOnlyThePresentAddressesAndTheFaultsAskedFor) {
    StationImage image = newStationImage();
    PresentAddresses present;
    // Ten addresses from 0 and nine from 11 leave a hole at 10 and end at 19. The area is named by
    // its read function, and writes to it are held to the same list.
    present.add(0x03, 0, 10);
    present.add(0x03, 11, 9);
    const std::array<AddressException, 1> faults{AddressException{.readFunction = 0x03, .address = 3, .code = 0x04}};
    const DeviceIdentity identity{.vendor = "Acme", .product = "P1", .revision = "2.0"};
    // The setup keeps pointers to the address list and the identity, so both must live as long as
    // it is used.
    HandlerSetup setup{.present = &present, .identity = &identity, .exceptions = faults, .serverId = 7};
    // One bad address refuses the whole request: reading 9 and 10 meets the hole, reading 2 and 3
    // meets the fault at 3 and gives its code 04. The first case stops at address 2 for that
    // reason. Each identification object is its number, its length and its text. The server id
    // counts 0x0D, 13 bytes: the id 7, the 0xFF and 11 characters of text.
    const std::vector<AnswerCase> cases{
        {"before the hole", {0x03, 0x00, 0x00, 0x00, 0x03}, {0x03, 0x06, 0, 0, 0, 0, 0, 0}},
        {"across the hole", {0x03, 0x00, 0x09, 0x00, 0x02}, {0x83, 0x02}},
        {"past the map", {0x06, 0x00, 0x14, 0x00, 0x01}, {0x86, 0x02}},
        {"an area the map does not list", {0x04, 0x00, 0x00, 0x00, 0x01}, {0x84, 0x02}},
        {"the faulty address", {0x03, 0x00, 0x02, 0x00, 0x02}, {0x83, 0x04}},
        {"identification as a stream", {0x2B, 0x0E, 0x01, 0x00},
         {0x2B, 0x0E, 0x01, 0x81, 0x00, 0x00, 0x03, 0x00, 0x04, 'A', 'c', 'm', 'e', 0x01, 0x02, 'P', '1', 0x02, 0x03,
          '2', '.', '0'}},
        {"the revision alone", {0x2B, 0x0E, 0x04, 0x02}, {0x2B, 0x0E, 0x04, 0x81, 0x00, 0x00, 0x01, 0x02, 0x03, '2', '.', '0'}},
        {"an object the device lacks", {0x2B, 0x0E, 0x04, 0x05}, {0xAB, 0x02}},
        {"server id", {0x11}, {0x11, 0x0D, 0x07, 0xFF, 'A', 'c', 'm', 'e', ';', 'P', '1', ';', '2', '.', '0'}},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c);
        EXPECT_EQ(hex(answerOf(image, setup, c.pdu)), hex(c.answer));
    }
}

} // namespace
} // namespace rtuaddr::simulator
