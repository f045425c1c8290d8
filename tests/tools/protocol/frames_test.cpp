// The client's frames: what length an answer announces, and which answers answer their request.
#include "protocol/crc.h"
#include "protocol/frames.h"
#include "protocol/function_codes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace rtuaddr::protocol {

using namespace rtuaddr::ground;

namespace {

using Bytes = std::vector<std::uint8_t>;

// An RTU answer with its CRC, from station and PDU.
Bytes rtu(std::uint8_t station, const Bytes &pdu) {
    return rtuAdu(station, pdu);
}

TEST(LinkFrames, BuildsTheFramesOfTheLineStandard) {
    // Read holding register 0 of station 1: the frame every Modbus tool sends, CRC 84 0A.
    EXPECT_EQ(rtuAdu(1, readPdu(0x03, 0, 1)), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    EXPECT_EQ(tcpAdu(0x1234, 0xFF, readPdu(0x04, 0x10, 2)),
              (Bytes{0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x04, 0x00, 0x10, 0x00, 0x02}));
    // Ten coils in two bytes, the lowest-numbered in the lowest bit.
    const Bytes coils{1, 0, 1, 1, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(writeCoilsPdu(7, coils), (Bytes{0x0F, 0x00, 0x07, 0x00, 0x0A, 0x02, 0x0D, 0x02}));
    EXPECT_EQ(writeCoilPdu(3, true), (Bytes{0x05, 0x00, 0x03, 0xFF, 0x00}));
    EXPECT_EQ(maskWritePdu(4, 0xFFFB, 0x0004), (Bytes{0x16, 0x00, 0x04, 0xFF, 0xFB, 0x00, 0x04}));
    // Diagnostics, Return Query Data: sub-function 0000 and the data the answer must repeat.
    EXPECT_EQ(diagnosticsEchoPdu(0xA55A), (Bytes{0x08, 0x00, 0x00, 0xA5, 0x5A}));
}

TEST(LinkFrames, TellsTheLengthOfAnAnswerFromItsFirstBytes) {
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01}), 0U);
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0x03}), 0U);         // the byte count is not in yet
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0x03, 0xFA}), 255U); // 250 data bytes announced
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0x83}), 5U);         // an exception
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0x10}), 8U);
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0x16}), 10U);
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0x08}), 8U); // the diagnostics echo
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0x55}), 4U); // no function of ours: its CRC decides
    EXPECT_EQ(tcpAnswerLength(Bytes{0, 1, 0, 0, 0}), 0U);
    EXPECT_EQ(tcpAnswerLength(Bytes{0, 1, 0, 0, 0, 5}), 11U);
}

TEST(LinkFrames, LeavesToItsEndTheLengthOfAnAnswerTheProbeCannotTell) {
    // The bus probe asks 0x11 and 0x2B/0x0E as well as reads: a server id counts its bytes, the
    // identification's objects do not, and whatever else a device sends ends where it pauses.
    constexpr OtherAnswer probe = OtherAnswer::UntilItsEnd;
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0x11, 0x03}, probe), 8U);
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0x2B, 0x0E}, probe), 0U);
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0x55}, probe), 0U);
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0x03, 0x02}, probe), 7U);
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0xAB}, probe), 5U); // an exception to 0x2B
    // The client never sends 0x11: such an answer is judged by its CRC at once.
    EXPECT_EQ(rtuAnswerLength(Bytes{0x01, 0x11, 0x03}), 4U);
}

TEST(LinkFrames, NamesFunctionsAndExceptionsForMessages) {
    EXPECT_EQ(functionName(function::maskWriteRegister), "mask write register");
    EXPECT_EQ(functionName(0x42), "");
    EXPECT_EQ(exceptionName(exception::illegalDataAddress), "illegal data address");
    EXPECT_EQ(exceptionName(0x07), "");
    EXPECT_TRUE(isExceptionAnswer(0x83));
    EXPECT_EQ(answeredFunction(0x83), function::readHoldingRegisters);
    EXPECT_EQ(exceptionAnswerCode(function::writeSingleCoil), 0x85);
    // The CRC holds on the line standard's frame and on nothing shorter than itself.
    const Bytes frame{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    EXPECT_TRUE(crcHolds(frame));
    EXPECT_FALSE(crcHolds(Bytes{0x84}));
    EXPECT_FALSE(crcHolds(Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x84}));
}

struct AnswerCase {
    const char *title;
    Bytes request; // PDU
    Bytes frame;   // the whole RTU answer
    LinkFault fault;
    std::uint8_t exception;
};

std::ostream &operator<<(std::ostream &out, const AnswerCase &c) {
    return out << c.title;
}

class RtuAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(RtuAnswers, AreTakenOnlyWhenTheyAnswerTheRequest) {
    const AnswerCase &c = GetParam();
    const LinkError error = checkRtuAnswer(1, c.request, c.frame);
    EXPECT_EQ(error.fault, c.fault) << error.detail;
    EXPECT_EQ(error.exception, c.exception);
}

const Bytes readTwo = readPdu(0x03, 0, 2);
const Bytes readTen = readPdu(0x01, 0, 10);

Bytes withCrcFlipped(Bytes frame) {
    frame.back() ^= 0x01U;
    return frame;
}

INSTANTIATE_TEST_SUITE_P(
    LinkFrames, RtuAnswers,
    testing::Values(
        AnswerCase{"two registers", readTwo, rtu(1, {0x03, 4, 0, 42, 0, 7}), LinkFault::None, 0},
        AnswerCase{"ten coils in two bytes", readTen, rtu(1, {0x01, 2, 0xFF, 0x03}), LinkFault::None, 0},
        AnswerCase{"exception 02", readTwo, rtu(1, {0x83, 0x02}), LinkFault::Exception, 2},
        AnswerCase{"the exception of another function", readTwo, rtu(1, {0x84, 0x02}), LinkFault::BadResponse, 0},
        AnswerCase{"another function", readTwo, rtu(1, {0x04, 4, 0, 42, 0, 7}), LinkFault::BadResponse, 0},
        AnswerCase{"one register short", readTwo, rtu(1, {0x03, 2, 0, 42}), LinkFault::BadResponse, 0},
        AnswerCase{"a byte count the data does not fill", readTwo, rtu(1, {0x03, 4, 0, 42}), LinkFault::BadResponse, 0},
        AnswerCase{"another station", readTwo, rtu(2, {0x03, 4, 0, 42, 0, 7}), LinkFault::BadResponse, 0},
        AnswerCase{"a wrong CRC", readTwo, withCrcFlipped(rtu(1, {0x03, 4, 0, 42, 0, 7})), LinkFault::BadCrc, 0},
        AnswerCase{"a write repeated", writeRegisterPdu(5, 0x047F), rtu(1, writeRegisterPdu(5, 0x047F)),
                   LinkFault::None, 0},
        AnswerCase{"a write answered with another value", writeRegisterPdu(5, 0x047F),
                   rtu(1, writeRegisterPdu(5, 0x047E)), LinkFault::BadResponse, 0},
        AnswerCase{"registers written, the quantity repeated", writeRegistersPdu(9, std::vector<std::uint16_t>{1, 2}),
                   rtu(1, {0x10, 0, 9, 0, 2}), LinkFault::None, 0},
        AnswerCase{"the diagnostics echo repeated", diagnosticsEchoPdu(7), rtu(1, diagnosticsEchoPdu(7)),
                   LinkFault::None, 0},
        AnswerCase{"the echo of an earlier check", diagnosticsEchoPdu(7), rtu(1, diagnosticsEchoPdu(6)),
                   LinkFault::BadResponse, 0},
        AnswerCase{"the echo refused", diagnosticsEchoPdu(7), rtu(1, {0x88, 0x01}), LinkFault::Exception, 1},
        AnswerCase{"registers written, another quantity", writeRegistersPdu(9, std::vector<std::uint16_t>{1, 2}),
                   rtu(1, {0x10, 0, 9, 0, 3}), LinkFault::BadResponse, 0}),
    [](const testing::TestParamInfo<AnswerCase> &param) { return "case" + std::to_string(param.index); });

// Half an answer is named by what came and what was due, never as if the two agreed.
TEST(LinkFrames, SaysWhatCameAndWhatWasDueOfAShortAnswer) {
    const struct {
        Bytes pdu;
        std::string_view detail;
    } cases[] = {
        {{0x03, 4, 0, 42},          "2 data bytes with a byte count of 4, where the quantity asked for takes 4"},
        {{0x03, 2, 0, 42},          "2 data bytes with a byte count of 2, where the quantity asked for takes 4"},
        {{0x03, 4, 0, 42, 0, 7, 9}, "5 data bytes with a byte count of 4, where the quantity asked for takes 4"},
        {{0x03},                    "0 data bytes with no byte count, where the quantity asked for takes 4"    },
    };
    for (const auto &c : cases) {
        const LinkError error = checkRtuAnswer(1, readTwo, rtu(1, c.pdu));
        EXPECT_EQ(error.fault, LinkFault::BadResponse);
        EXPECT_EQ(error.detail, c.detail);
    }
}

TEST(LinkFrames, ChecksTheMbapHeaderOfATcpAnswer) {
    const Bytes pdu{0x03, 2, 0, 42};
    const Bytes request = readPdu(0x03, 0, 1);
    EXPECT_FALSE(checkTcpAnswer(7, 1, request, tcpAdu(7, 1, pdu)).failed());
    EXPECT_EQ(checkTcpAnswer(7, 1, request, tcpAdu(6, 1, pdu)).fault, LinkFault::OtherAnswer);
    EXPECT_EQ(checkTcpAnswer(7, 1, request, tcpAdu(7, 2, pdu)).fault, LinkFault::WrongUnit);
    Bytes otherProtocol = tcpAdu(7, 1, pdu);
    otherProtocol[3] = 1;
    EXPECT_EQ(checkTcpAnswer(7, 1, request, otherProtocol).fault, LinkFault::BadResponse);
}

TEST(LinkFrames, TellsAnEchoOnlyWhereTheAnswerDiffersFromTheRequest) {
    EXPECT_TRUE(echoCanBeTold(readPdu(0x03, 0, 1)));
    EXPECT_TRUE(echoCanBeTold(writeRegistersPdu(0, std::vector<std::uint16_t>{1, 2})));
    EXPECT_FALSE(echoCanBeTold(writeRegisterPdu(0, 1))); // its answer is the request
    EXPECT_FALSE(echoCanBeTold(maskWritePdu(0, 0xFFFE, 1)));
}

} // namespace
} // namespace rtuaddr::protocol
