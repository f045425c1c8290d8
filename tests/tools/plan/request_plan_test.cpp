// The request plan as a table: which requests a set of tags becomes, and the pieces that take
// the plan (scan time, mbpoll commands, the RTU CRC).
#include "plan/request_plan.h"
#include "plan/serial_line.h"
#include "plan/value_codec.h"
#include "simulator/device_server.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;

namespace {

using Shape = std::tuple<int, int, std::uint32_t, std::uint32_t>; // station, function, start, quantity

// One row of the plan table: the tags and limits that go in and the exact requests that must come
// out, in order.
struct PlanCase {
    const char *title;
    std::vector<PlanTag> tags;
    PlanLimits limits;
    std::vector<Shape> requests;
};

// GoogleTest prints a parameter with this operator when a case is listed or fails; without it the
// output would be a dump of the object's bytes. It sits in the same namespace as the type so that
// argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &out, const PlanCase &c) {
    return out << c.title;
}

// The fixture needs no state of its own; it exists to bind the parameter type for TEST_P and
// GetParam.
class RequestPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(RequestPlanTest, MakesTheFewestRequestsWithinTheLimits) {
    const PlanCase &c = GetParam();
    // The last argument is the station for addresses without a prefix: W40001 is planned for
    // station 1, while 2@W40001 keeps station 2.
    const RequestPlan plan = makePlan(c.tags, c.limits, 1);
    std::vector<Shape> shapes;
    for (const Request &request : plan.requests) {
        shapes.emplace_back(request.station, request.function, request.start, request.quantity);
    }
    // The whole lists are compared, so an extra request, a duplicate or a different order fails as
    // surely as a wrong quantity. Starts count from zero: 40001 is start 0 and 65534 is start
    // 25533.
    EXPECT_EQ(shapes, c.requests);
}

// The default limits, which the rows below show to be 125 registers and 2000 bits a request, with
// no gap joined.
const PlanLimits standard{};

// Register bits are counted from the start of their first register: three bits from .15 end at bit
// 18 and need 2 registers, twenty from .14 end at bit 34 and need 3. A split falls between whole
// values: a request of 125 registers holds 31 doubles, so 32 of them become 124 and 4 registers.
// Joining obeys the same limit: 124 registers and a float would make 126, so they stay apart. A
// tag that cannot be read is left out whole, without harming its neighbours, as the double beside
// W40010 shows.
INSTANTIATE_TEST_SUITE_P(
    Plans, RequestPlanTest,
    ::testing::Values(
        PlanCase{
            "neighbours join",
            {plainTag("W40001",  ValueType::Int16), plainTag("W40002", ValueType::Float)},
            standard,
            {{1, 3, 0, 3}}
},
        PlanCase{"a gap parts them",
                 {plainTag("W40001", ValueType::Int16), plainTag("W40003", ValueType::Int16)},
                 standard,
                 {{1, 3, 0, 1}, {1, 3, 2, 1}}},
        PlanCase{"--max-gap joins them",
                 {plainTag("W40001", ValueType::Int16), plainTag("W40004", ValueType::Int16)},
                 {.maxRegisters = 125, .maxBits = 2000, .maxGap = 2},
                 {{1, 3, 0, 4}}},
        PlanCase{
            "bits carry into the next register", {plainTag("W40001.15", ValueType::Bool, 3)}, standard, {{1, 3, 0, 2}}},
        PlanCase{"twenty input-register bits touch three registers",
                 {plainTag("W30001.14", ValueType::Bool, 20)},
                 standard,
                 {{1, 4, 0, 3}}},
        PlanCase{"bits of one register are one read",
                 {plainTag("W40020.0", ValueType::Bool), plainTag("W40020.5", ValueType::Bool)},
                 standard,
                 {{1, 3, 19, 1}}},
        PlanCase{"126 registers are two reads",
                 {plainTag("W40001", ValueType::Int16, 126)},
                 standard,
                 {{1, 3, 0, 125}, {1, 3, 125, 1}}},
        PlanCase{"32 doubles split between whole values",
                 {plainTag("W40001", ValueType::Double, 32)},
                 standard,
                 {{1, 3, 0, 124}, {1, 3, 124, 4}}},
        PlanCase{"2001 coils are two reads",
                 {plainTag("B1", ValueType::Bool, 2001)},
                 standard,
                 {{1, 1, 0, 2000}, {1, 1, 2000, 1}}},
        PlanCase{"--max-bits lowers the bit limit",
                 {plainTag("B10001", ValueType::Bool, 10)},
                 {.maxRegisters = 125, .maxBits = 4, .maxGap = 0},
                 {{1, 2, 0, 4}, {1, 2, 4, 4}, {1, 2, 8, 2}}},
        PlanCase{"--max-registers lowers the register limit",
                 {plainTag("W40001", ValueType::Float), plainTag("W40003", ValueType::Float)},
                 {.maxRegisters = 3, .maxBits = 2000, .maxGap = 0},
                 {{1, 3, 0, 2}, {1, 3, 2, 2}}},
        PlanCase{"a value longer than --max-registers is not read",
                 {plainTag("W40001", ValueType::Double), plainTag("W40010", ValueType::Int16)},
                 {.maxRegisters = 3, .maxBits = 2000, .maxGap = 0},
                 {{1, 3, 9, 1}}},
        PlanCase{"a request never grows past its limit by joining",
                 {plainTag("W40001", ValueType::Int16, 124), plainTag("W40125", ValueType::Float)},
                 standard,
                 {{1, 3, 0, 124}, {1, 3, 124, 2}}},
        PlanCase{"stations and functions apart, in order",
                 {plainTag("2@W40001", ValueType::Int16), plainTag("W40002", ValueType::Int16),
                  plainTag("W30001", ValueType::Int16), plainTag("B1", ValueType::Bool),
                  plainTag("W40001", ValueType::Int16)},
                 standard,
                 {{1, 1, 0, 1}, {1, 3, 0, 2}, {1, 4, 0, 1}, {2, 3, 0, 1}}},
        PlanCase{"the last holding registers", {plainTag("W65534", ValueType::Uint32)}, standard, {{1, 3, 25533, 2}}},
        PlanCase{"a count of 0 reads nothing", {plainTag("W40001", ValueType::Int16, 0)}, standard, {}},
        PlanCase{"past the last coil is not read", {plainTag("B10000", ValueType::Bool, 3)}, standard, {}},
        PlanCase{"past the last discrete input is not read", {plainTag("B20000", ValueType::Bool, 3)}, standard, {}},
        PlanCase{"past the last register bit is not read", {plainTag("W65535.15", ValueType::Bool, 2)}, standard, {}},
        PlanCase{"an invalid address is not read", {plainTag("W4010O", ValueType::Int16)}, standard, {}}));

// A tag that takes part in no request still has its entry in the places, which is where the user
// learns why it is missing. The limit in the text is the one in force, here 3, and not the
// default.
TEST(RequestPlan, SaysWhyAValueLongerThanARequestIsNotRead) {
    const RequestPlan plan = makePlan({plainTag("W40001", ValueType::Double)}, {.maxRegisters = 3, .maxBits = 2000}, 1);
    // Fatal because the next line indexes the first place.
    ASSERT_EQ(plan.places.size(), 1U);
    EXPECT_EQ(plan.places[0].problem,
              "a double takes 4 registers, more than the 3 a request may read (--max-registers)");
    EXPECT_TRUE(plan.requests.empty());
}

TEST(TagPlace, SaysWhyATagCannotBeRead) {
    const struct {
        PlanTag tag;
        std::string problem;
        std::string warning;
    } cases[] = {
        {plainTag("B10000",                                                                 ValueType::Bool, 3),               "with 3 coils the read would end at 10002, past the last coil (10000)",
         ""},
        {plainTag("B20000",                                                                                 ValueType::Bool,                                                                                3),
         "with 3 discrete inputs the read would end at 20002, past the last discrete input (20000)", ""},
        {plainTag("W65535.15",                                                                               ValueType::Bool,                                                                                              2),
         "with 2 bits the read would end at 65536, past the last holding register (65535)",                                                                               ""},
        {plainTag("0@W40001", ValueType::Int16),              "",                              "station 0 is the broadcast address: no device answers a read"              },
        {plainTag("248@W40001",                                                                               ValueType::Int16),                   "",
         "station 248 is outside 1 to 247, the stations a Modbus RTU master polls"                                                    },
        {plainTag("255@B1",                                                                               ValueType::Bool),                          "",
         "station 255 is outside 1 to 247, the stations a Modbus RTU master polls"                                                      },
        {plainTag("247@B1",                                                                               ValueType::Bool),                          "",                                          ""                                                    },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag.address);
        const TagPlace place = placeTag(c.tag, 1);
        EXPECT_EQ(place.problem, c.problem);
        EXPECT_EQ(place.warning, c.warning);
    }
}

// The time of a request is kept in three parts, all in microseconds, so that each can be checked
// alone: the characters of both frames, the silences the line needs around them, and the device's
// turnaround.
TEST(ScanTime, CountsBothFramesTheSilencesAndTheTurnaround) {
    const RequestPlan plan = makePlan({plainTag("W40001", ValueType::Int16, 2)}, {}, 1);
    // Fatal because the first request is indexed throughout the rest of the test.
    ASSERT_EQ(plan.requests.size(), 1U);
    const FrameBytes bytes = rtuFrameBytes(plan.requests[0]);
    // Station, function, two bytes each for start and quantity, and two for the CRC. The request
    // has this length whatever the quantity; only the response grows.
    EXPECT_EQ(bytes.request, 8U);
    EXPECT_EQ(bytes.response, 9U); // station, function, byte count, 4 data bytes, CRC
    // 9600 baud, 8E1: 11 bits a character.
    const RequestTime time = requestTime(plan.requests[0], driverSerialSettings(), 5000);
    // The 17 characters are the 8 of the request and the 9 of the response: 17 * 11 bits at 9600
    // baud take about 19479 microseconds.
    EXPECT_NEAR(time.frames, 17 * 11 * 1e6 / 9600, 1e-6);
    // One silence of 3.5 characters goes with each of the two frames, 7 characters or about 8021
    // microseconds in all.
    EXPECT_NEAR(time.silence, 2 * 3.5 * 11 * 1e6 / 9600, 1e-6);
    // The turnaround is passed through as given; it does not depend on the baud rate or the frame
    // lengths.
    EXPECT_EQ(time.turnaround, 5000);
    // No parity and 2 stop bits: still 11 bits; above 19200 baud the silence is 1.75 ms.
    const SerialSettings fast{.baud = 38400, .parity = Parity::None, .dataBits = 8, .stopBits = 2};
    // One start bit, 8 data bits, no parity bit and 2 stop bits. The second stop bit takes the
    // place of the parity bit, so the character is as long as with 8E1.
    EXPECT_EQ(bitsPerCharacter(fast), 11U);
    // Two fixed silences of 1750 microseconds. By the 3.5-character rule they would come to only
    // about 2005 at this speed, so the fixed value must replace the computed one here.
    EXPECT_NEAR(requestTime(plan.requests[0], fast, 0).silence, 3500, 1e-6);
    const RequestPlan coils = makePlan({plainTag("B1", ValueType::Bool, 17)}, {}, 1);
    // Bits are packed eight to a byte and rounded up, so 17 need 3, on top of the 5 bytes of
    // station, function, byte count and CRC.
    EXPECT_EQ(rtuFrameBytes(coils.requests[0]).response, 8U); // 17 coils in 3 bytes
}

// The 7 header bytes already include the unit id, so the station is not counted a second time, and
// TCP frames end without a CRC. The sums in the table are left unevaluated to show header,
// function with byte count, and data apart.
TEST(TcpFrameBytes, CountTheMbapHeaderAndThePduWithoutStationOrCrc) {
    struct Case {
        const char *address;
        ValueType type;
        std::uint32_t count;
        std::uint32_t response; // MBAP header, function, byte count, data
    };
    const std::array<Case, 3> cases{
        Case{.address = "W40001", .type = ValueType::Int16, .count = 2,   .response = 7 + 2 + 4  },
        Case{.address = "B1",     .type = ValueType::Bool,  .count = 17,  .response = 7 + 2 + 3  },
        Case{.address = "W30001", .type = ValueType::Int16, .count = 125, .response = 7 + 2 + 250},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const RequestPlan plan = makePlan({plainTag(c.address, c.type, c.count)}, {}, 1);
        // One request is expected even from the largest row, since 125 registers just fill the
        // default limit; the check also guards the index below.
        ASSERT_EQ(plan.requests.size(), 1U);
        const FrameBytes bytes = tcpFrameBytes(plan.requests[0]);
        EXPECT_EQ(bytes.request, 12U); // MBAP header, function, start, quantity
        // The data part follows the kind of address: 17 coils pack into 3 bytes, while 125
        // registers take two bytes each, 250.
        EXPECT_EQ(bytes.response, c.response);
    }
}

// The commands are compared as whole strings, since a user pastes them into a shell. The -r
// reference counts from 1, so W40010 gives -r 10. A request of one numeric type gets a typed
// format, and -c then counts values: two floats are -c 2. A request with mixed types falls back to
// plain registers, so a float and an int16 are -c 3. The -B flag goes with ABCD and is absent for
// CDAB.
TEST(MbpollCommands, RunAsPrintedWithTheLineAndTheType) {
    const SerialSettings serial = driverSerialSettings();
    const MbpollTarget port{.tcp = false, .port = "/dev/ttyUSB0", .host = {}, .tcpPort = 502};
    const struct {
        std::vector<PlanTag> tags;
        PlanLimits limits;
        // A default target names no port, and the command then carries SERIAL_PORT for the user to
        // fill in.
        MbpollTarget target;
        ByteOrder order;
        // One request can need several commands: 200 discrete inputs fit a single read of the plan
        // but are printed as 125 and 75, the second starting at reference 126. An empty list means
        // that no command is offered for the station.
        std::vector<std::string> commands;
    } cases[] = {
        {{plainTag("W40001.15", ValueType::Bool, 3)},
         {},
         port,                                                                                   ByteOrder::Abcd,
         {"mbpoll -m rtu -b 9600 -P even -d 8 -s 1 -a 1 -t 4 -r 1 -c 2 -1 /dev/ttyUSB0"}                            },
        {{plainTag("W40010", ValueType::Float, 2)},
         {},
         port,                                                                                   ByteOrder::Abcd,
         {"mbpoll -m rtu -b 9600 -P even -d 8 -s 1 -a 1 -t 4:float -r 10 -c 2 -B -1 /dev/ttyUSB0"}                  },
        {{plainTag("2@W30001", ValueType::Int32)},
         {},
         port,                                                                                   ByteOrder::Cdab,
         {"mbpoll -m rtu -b 9600 -P even -d 8 -s 1 -a 2 -t 3:int -r 1 -c 1 -1 /dev/ttyUSB0"}                        },
        {{plainTag("W40001", ValueType::Float), plainTag("W40003", ValueType::Int16)},
         {},
         port,                                                                                   ByteOrder::Abcd,
         {"mbpoll -m rtu -b 9600 -P even -d 8 -s 1 -a 1 -t 4 -r 1 -c 3 -1 /dev/ttyUSB0"}                            },
        {{plainTag("B10001", ValueType::Bool, 200)},
         {},
         {},
         ByteOrder::Abcd,
         {"mbpoll -m rtu -b 9600 -P even -d 8 -s 1 -a 1 -t 1 -r 1 -c 125 -1 SERIAL_PORT",
          "mbpoll -m rtu -b 9600 -P even -d 8 -s 1 -a 1 -t 1 -r 126 -c 75 -1 SERIAL_PORT"}                          },
        {{plainTag("B1", ValueType::Bool)},
         {},
         {.tcp = true, .port = {}, .host = "10.0.0.5", .tcpPort = 1502},
         ByteOrder::Abcd,
         {"mbpoll -m tcp -p 1502 -a 1 -t 0 -r 1 -c 1 -1 10.0.0.5"}                                                  },
 // Stations that read sends nothing to get no command: mbpoll refuses station 0 on a
  // serial line and aborts on 248 to 255.  Over Modbus TCP, 0 and 255 are unit ids.
        {{plainTag("0@W40001", ValueType::Int16)},                                     {}, port, ByteOrder::Abcd, {}},
        {{plainTag("248@W40001", ValueType::Int16)},                                   {}, port, ByteOrder::Abcd, {}},
        {{plainTag("255@B1", ValueType::Bool)},                                        {}, port, ByteOrder::Abcd, {}},
        {{plainTag("255@B1", ValueType::Bool)},
         {},
         {.tcp = true, .port = {}, .host = "10.0.0.5", .tcpPort = 502},
         ByteOrder::Abcd,
         {"mbpoll -m tcp -p 502 -a 255 -t 0 -r 1 -c 1 -1 10.0.0.5"}                                                 },
        {{plainTag("248@B1", ValueType::Bool)},
         {},
         {.tcp = true, .port = {}, .host = "h", .tcpPort = 502},
         ByteOrder::Abcd,
         {}                                                                                                         },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tags[0].address);
        const RequestPlan plan = makePlan(c.tags, c.limits, 1);
        // This holds for the refused stations too: the plan still contains their request, so an
        // empty command list is the decision of mbpollCommands and not the result of an empty
        // plan.
        ASSERT_EQ(plan.requests.size(), 1U);
        // The serial settings are passed for TCP targets as well, where the expected commands show
        // none of them; the transport is chosen by the target alone.
        EXPECT_EQ(mbpollCommands(plan, plan.requests[0], serial, c.target, c.order), c.commands);
    }
}

// The frames are given without their CRC, and the function returns a 16-bit number whose low byte
// goes out first. 0x0A84 therefore appears on the line as 84 0A, and code that appends it high
// byte first would send a frame devices reject.
TEST(RtuCrc, MatchesTheFramesOfTheLineStandard) {
    // Read holding register 0, one register, station 1: 01 03 00 00 00 01 84 0A.
    const std::uint8_t read[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    // sizeof gives the frame length only because the frame is a local array of single bytes; for a
    // pointer it would give the pointer's size.
    EXPECT_EQ(rtuCrc(read, sizeof read), 0x0A84);
    const std::uint8_t write[] = {0x11, 0x06, 0x00, 0x01, 0x00, 0x03};
    EXPECT_EQ(rtuCrc(write, sizeof write), 0x9B9A); // sent 9A 9B
}

} // namespace
} // namespace rtuaddr::plan
