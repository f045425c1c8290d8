// Where a device command talks: --port, --tcp and --rtu-over-tcp read alike (the host forms of
// --tcp, port 502 unless given), with the transport each names, and --echo's modes.
#include "cli/device_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;

namespace {

// One command line and the settings it must give. The options are a flat list of name, value,
// name, value, with the names written without their dashes.
struct TargetCase {
    std::vector<std::string> options;
    Transport transport;
    std::string host;
    std::uint32_t port;
    EchoMode echo;
};

// GoogleTest prints a failing parameter through this operator; without it the case would show as
// raw bytes.
std::ostream &operator<<(std::ostream &out, const TargetCase &c) {
    for (const std::string &option : c.options) {
        out << option << ' ';
    }
    return out;
}

// Builds the parsed form directly, without parseArguments, so no option table checks the names.
// The bound i + 1 keeps options[i + 1] inside the list; a last name with no value would be dropped
// silently.
Arguments arguments(const std::vector<std::string> &options) {
    Arguments parsed;
    for (std::size_t i = 0; i + 1 < options.size(); i += 2) {
        parsed.options.emplace_back(options[i], options[i + 1]);
    }
    return parsed;
}

class DeviceTargets : public testing::TestWithParam<TargetCase> {};

TEST_P(DeviceTargets, NameTheTransportHostPortAndEcho) {
    const TargetCase &c = GetParam();
    DeviceSettings settings;
    // An assertion, not an expectation: after a refusal the fields below would only show whatever
    // the settings held before.
    ASSERT_EQ(readDeviceSettings(arguments(c.options), settings), std::nullopt);
    EXPECT_TRUE(settings.hasTarget);
    EXPECT_EQ(settings.link.transport, c.transport);
    EXPECT_EQ(settings.link.host, c.host);
    EXPECT_EQ(settings.link.tcpPort, c.port);
    EXPECT_EQ(settings.link.echo, c.echo);
}

// The serial cases still expect port 502 and an empty host, which are the values when no TCP
// target is given. A bare "fe80::1" is all host, with port 502; a port behind an IPv6 address
// needs brackets, so "[::1]:4001" gives host "::1" and port 4001.
INSTANTIATE_TEST_SUITE_P(
    EachForm, DeviceTargets,
    testing::Values(
        TargetCase{
            {"port", "/dev/ttyUSB0"},
            Transport::Rtu, "", 502, EchoMode::Auto
},
        TargetCase{{"port", "/dev/ttyUSB0", "echo", "on"}, Transport::Rtu, "", 502, EchoMode::On},
        TargetCase{{"tcp", "plc1"}, Transport::Tcp, "plc1", 502, EchoMode::Auto},
        TargetCase{{"tcp", "plc1:1502", "echo", "off"}, Transport::Tcp, "plc1", 1502, EchoMode::Off},
        TargetCase{{"rtu-over-tcp", "gw"}, Transport::RtuOverTcp, "gw", 502, EchoMode::Auto},
        TargetCase{{"rtu-over-tcp", "10.0.0.7:4001"}, Transport::RtuOverTcp, "10.0.0.7", 4001, EchoMode::Auto},
        TargetCase{{"rtu-over-tcp", "[::1]:4001", "echo", "on"}, Transport::RtuOverTcp, "::1", 4001, EchoMode::On},
        TargetCase{{"rtu-over-tcp", "fe80::1"}, Transport::RtuOverTcp, "fe80::1", 502, EchoMode::Auto}));

TEST(DeviceTargets, RefuseWhatNamesNoOneLine) {
    // Two targets are refused whichever two they are, with one message for both pairs. Port 0 is
    // out of range, and ":4001" is refused for its empty host rather than given a default one. For
    // Modbus TCP only "echo on" is refused here; "echo off" is among the accepted cases above.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"tcp", "h", "rtu-over-tcp", "g"},       "give one of --port, --tcp and --rtu-over-tcp"                        },
        {{"port", "/dev/x", "rtu-over-tcp", "g"}, "give one of --port, --tcp and --rtu-over-tcp"                        },
        {{"rtu-over-tcp", "g:0"},                 "--rtu-over-tcp: the port must be a number from 1 to 65535, not \"0\""},
        {{"rtu-over-tcp", ":4001"},               "--rtu-over-tcp needs a host (HOST or HOST:PORT)"                     },
        {{"port", "/dev/x", "echo", "yes"},       "--echo must be auto, on or off, not \"yes\""                         },
        {{"tcp", "h", "echo", "on"},
         "--echo on: Modbus TCP carries no echo (an echo is a serial line's; --rtu-over-tcp reaches a serial "
         "device server)"                                                                                               },
    };
    for (const auto &[options, message] : cases) {
        DeviceSettings settings;
        // The first option's name tells which case failed, so every case needs at least one
        // option.
        EXPECT_EQ(readDeviceSettings(arguments(options), settings), message) << options.front();
    }
}

} // namespace
} // namespace rtuaddr::cli
