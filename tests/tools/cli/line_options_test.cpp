// --line N=CONNECTION: each connection kind read into the target it names (a serial device with
// its settings over the shared ones, Modbus TCP with its port), and the first bad one refused.
#include "cli/line_options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;

namespace {

struct ConnectionCase {
    std::string text;
    Transport transport;
    std::string where; // the port, or host:port
    std::uint32_t baud;
    Parity parity;
    std::uint8_t stopBits;
};

std::ostream &operator<<(std::ostream &out, const ConnectionCase &c) {
    return out << c.text;
}

class ConnectionTest : public testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionTest, ReadsTheTargetItNames) {
    const ConnectionCase &c = GetParam();
    LinkTarget target; // 9600 baud, even parity, 1 stop bit: the shared options' defaults
    ASSERT_EQ(readConnection(c.text, "--line 1", target), std::nullopt);
    EXPECT_EQ(target.transport, c.transport);
    EXPECT_EQ(c.transport != Transport::Rtu ? target.host + ":" + std::to_string(target.tcpPort) : target.port,
              c.where);
    EXPECT_EQ(target.serial.baud, c.baud);
    EXPECT_EQ(target.serial.parity, c.parity);
    EXPECT_EQ(target.serial.stopBits, c.stopBits);
}

const ConnectionCase connectionCases[] = {
    {"/dev/ttyUSB0",               Transport::Rtu,        "/dev/ttyUSB0",  9600,   Parity::Even, 1},
    {"/dev/ttyUSB0,19200,8N2",     Transport::Rtu,        "/dev/ttyUSB0",  19200,  Parity::None, 2},
    {"/dev/ttyUSB1,8O1",           Transport::Rtu,        "/dev/ttyUSB1",  9600,   Parity::Odd,  1},
    {"COM3,115200",                Transport::Rtu,        "COM3",          115200, Parity::Even, 1},
    {"tcp:10.0.0.5",               Transport::Tcp,        "10.0.0.5:502",  9600,   Parity::Even, 1},
    {"tcp:10.0.0.5:1502",          Transport::Tcp,        "10.0.0.5:1502", 9600,   Parity::Even, 1},
    {"tcp:[::1]:1502",             Transport::Tcp,        "::1:1502",      9600,   Parity::Even, 1},
    {"rtu-over-tcp:10.0.0.6:4001", Transport::RtuOverTcp, "10.0.0.6:4001", 9600,   Parity::Even, 1},
    {"rtu-over-tcp:gateway",       Transport::RtuOverTcp, "gateway:502",   9600,   Parity::Even, 1},
};
INSTANTIATE_TEST_SUITE_P(Connections, ConnectionTest, testing::ValuesIn(connectionCases));

TEST(Lines, EachLinkOnceWithItsOwnConnection) {
    Arguments arguments;
    arguments.options = {
        {"line",    "2=tcp:127.0.0.1:1502"},
        {"timeout", "500"                 },
        {"line",    "1=/dev/ttyS0,19200"  }
    };
    LinkTarget base;
    base.timeoutMs = 500;
    std::vector<LineOption> lines;
    ASSERT_EQ(readLineOptions(arguments, base, lines), std::nullopt);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].link, 2);
    EXPECT_EQ(lines[0].target.transport, Transport::Tcp);
    EXPECT_EQ(lines[0].target.timeoutMs, 500U);
    EXPECT_EQ(lines[1].link, 1);
    EXPECT_EQ(lines[1].target.port, "/dev/ttyS0");
    EXPECT_EQ(lines[1].target.serial.baud, 19200U);
    arguments.options.emplace_back("line", "1=/dev/ttyS1");
    lines.clear();
    EXPECT_EQ(readLineOptions(arguments, base, lines), "--line 1 is given twice: one line serves one link");
}

TEST(Lines, AConnectionOfNoKindIsASerialDevice) {
    // A prefix the table does not know is part of a device's name, never a guess at a transport.
    LinkTarget target;
    target.transport = Transport::Tcp;
    ASSERT_EQ(readConnection("udp:10.0.0.5", "--line 3", target), std::nullopt);
    EXPECT_EQ(target.transport, Transport::Rtu);
    EXPECT_EQ(target.port, "udp:10.0.0.5");
}

} // namespace
} // namespace rtuaddr::cli
