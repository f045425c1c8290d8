// The transports as records: one request PDU framed, cut and checked by each record, RTU over TCP
// as RTU's frames on a connection; and the read that asks a line whether it echoes.
#include "protocol/frames.h"
#include "protocol/function_codes.h"
#include "protocol/transport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <vector>

namespace rtuaddr::protocol {

using namespace rtuaddr::ground;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TransportCase {
    Transport transport;
    Bytes request;     // the frame of a read of holding register 0, one register, station or unit 1
    Bytes answer;      // its answer: the value 0x1234
    std::size_t first; // bytes of the answer before its length can be told
};

std::ostream &operator<<(std::ostream &out, const TransportCase &c) {
    return out << transportOf(c.transport).name;
}

class Transports : public testing::TestWithParam<TransportCase> {};

TEST_P(Transports, FrameCutAndCheckOneExchangeByTheRecord) {
    const TransportCase &c = GetParam();
    const TransportRecord &wire = transportOf(c.transport);
    const Bytes pdu = readPdu(function::readHoldingRegisters, 0, 1);
    EXPECT_EQ(requestFrame(wire, 7, 1, pdu), c.request);
    EXPECT_EQ(
        answerFrameLength(wire, Bytes(c.answer.begin(), c.answer.begin() + static_cast<std::ptrdiff_t>(c.first) - 1)),
        0U);
    EXPECT_EQ(answerFrameLength(wire, Bytes(c.answer.begin(), c.answer.begin() + static_cast<std::ptrdiff_t>(c.first))),
              c.answer.size());
    EXPECT_FALSE(checkAnswerFrame(wire, 7, 1, pdu, c.answer).failed());
    EXPECT_EQ(Bytes(framePdu(wire, c.answer).begin(), framePdu(wire, c.answer).end()), (Bytes{0x03, 0x02, 0x12, 0x34}));
    // Another station's answer is no answer to this request.
    Bytes other = requestFrame(wire, 7, 2, Bytes{0x03, 0x02, 0x12, 0x34});
    EXPECT_TRUE(checkAnswerFrame(wire, 7, 1, pdu, other).failed());
}

INSTANTIATE_TEST_SUITE_P(
    EachTransport, Transports,
    testing::Values(
        TransportCase{
            Transport::Rtu, {0x01,  0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A},
             rtuAdu(1, Bytes{3, 2, 0x12, 0x34    }
             ), 3
},
        TransportCase{Transport::Tcp,
                      {0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01},
                      tcpAdu(7, 1, Bytes{3, 2, 0x12, 0x34}),
                      6},
        // A serial device server passes the RTU frame as it is, CRC and all: no MBAP header.
        TransportCase{Transport::RtuOverTcp,
                      {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A},
                      rtuAdu(1, Bytes{3, 2, 0x12, 0x34}),
                      3}));

TEST(TransportRecords, SayWhatDiffers) {
    EXPECT_FALSE(transportOf(Transport::Rtu).connection);
    EXPECT_TRUE(transportOf(Transport::RtuOverTcp).connection);
    EXPECT_TRUE(transportOf(Transport::RtuOverTcp).serialLine); // one request at a time, late answers by time
    EXPECT_FALSE(transportOf(Transport::Tcp).serialLine);
    EXPECT_EQ(transportOf(Transport::RtuOverTcp).maxFrame, transportOf(Transport::Rtu).maxFrame);
}

TEST(EchoProbe, ReadsTheItemTheWriteNames) {
    EXPECT_EQ(echoProbePdu(writeCoilPdu(9, true)), readPdu(function::readCoils, 9, 1));
    EXPECT_EQ(echoProbePdu(writeRegisterPdu(4, 77)), readPdu(function::readHoldingRegisters, 4, 1));
    EXPECT_EQ(echoProbePdu(maskWritePdu(5, 0xFFFD, 0x0002)), readPdu(function::readHoldingRegisters, 5, 1));
}

TEST(EchoProbe, CountsTheBytesThatAreTheStartOfTheFrameSent) {
    const Bytes sent = rtuAdu(1, writeRegisterPdu(4, 77));
    EXPECT_EQ(echoedBytes(sent, Bytes{}), 0U);
    EXPECT_EQ(echoedBytes(sent, Bytes(sent.begin(), sent.begin() + 3)), 3U);
    EXPECT_EQ(echoedBytes(sent, sent), sent.size());
    Bytes twice = sent;
    twice.insert(twice.end(), sent.begin(), sent.end());
    EXPECT_EQ(echoedBytes(sent, twice), sent.size()); // the echo, then the answer that repeats it
    EXPECT_EQ(echoedBytes(sent, Bytes{0x01, 0x86, 0x02}), 0U);
}

} // namespace
} // namespace rtuaddr::protocol
