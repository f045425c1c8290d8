// The searches of scan without a line: the settings in order, the lists the user gives, and the
// map search against a table of a device's holes.
#include "plan/bus_search.h"
#include "plan/device_map.h"
#include "plan/map_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;

namespace {

// The order is pinned at its ends: indexes 0 to 2 run through the parities at 9600, index 3 moves
// to 19200, and index 23 closes on 1200. With three parities and one stop bit setting to a rate,
// 24 entries make eight rates.
TEST(SettingsOrder, ChangesTheBaudRateSlowestAndStartsAtTheDriversLine) {
    const std::vector<SerialSettings> order = settingsOrder({});
    ASSERT_EQ(order.size(), 24U);
    EXPECT_EQ(shortSerial(order[0]), "9600 8E1");
    EXPECT_EQ(shortSerial(order[1]), "9600 8N1");
    EXPECT_EQ(shortSerial(order[2]), "9600 8O1");
    EXPECT_EQ(shortSerial(order[3]), "19200 8E1");
    EXPECT_EQ(shortSerial(order[23]), "1200 8O1");

    // Two rates, one parity and two stop bit settings give 2 x 1 x 2 = 4 lines, with the stop bits
    // changing fastest. The user's own order holds, so 19200 comes before 9600 and 2 before 1, and
    // the second 19200 is dropped instead of being tried twice.
    SearchSettings given;
    // The list readers return something that tests true when they refuse a text and false when
    // they take it, hence ASSERT_FALSE for a good list here and EXPECT_TRUE for a bad one in the
    // next test.
    ASSERT_FALSE(readBaudList("19200, 9600,19200", given.bauds));
    ASSERT_FALSE(readParityList("none", given.parities));
    ASSERT_FALSE(readStopBitsList("2,1", given.stopBits));
    std::vector<std::string> texts;
    for (const SerialSettings &serial : settingsOrder(given)) {
        texts.push_back(shortSerial(serial));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"19200 8N2", "19200 8N1", "9600 8N2", "9600 8N1"}));
}

TEST(ScanLists, RefuseWhatALineCannotRunAt) {
    std::vector<std::uint32_t> bauds;
    std::vector<Parity> parities;
    std::vector<std::uint8_t> stopBits;
    std::vector<std::uint8_t> stations;
    // One bad item refuses the whole list, even though 9600 before it is fine. The empty item
    // after a trailing comma counts as bad too.
    EXPECT_TRUE(readBaudList("9600,14400", bauds));
    EXPECT_TRUE(readBaudList("9600,", bauds));
    EXPECT_TRUE(readParityList("mark", parities));
    EXPECT_TRUE(readStopBitsList("1.5", stopBits));
    // The three station refusals differ: 0 lies below the minimum of 1, 5-3 runs backwards, and
    // 248 lies above the maximum of 247.
    EXPECT_TRUE(readStationList("0-3", 1, 247, stations));
    EXPECT_TRUE(readStationList("5-3", 1, 247, stations));
    EXPECT_TRUE(readStationList("248", 1, 247, stations));
    // A range is expanded upwards where it stands in the list, and a station already taken is
    // skipped: 200, then 3, 4, 5, and the later 4 adds nothing. The vector was passed to three
    // refused calls before, yet holds just this list.
    ASSERT_FALSE(readStationList("200, 3-5,4", 1, 247, stations));
    EXPECT_EQ(stations, (std::vector<std::uint8_t>{200, 3, 4, 5}));
    // The upper bound is the caller's: 255 passes here because the maximum is 255. The four
    // stations of the previous list are gone, so a successful read replaces the content and does
    // not append to it.
    ASSERT_FALSE(readStationList("255", 1, 255, stations));
    EXPECT_EQ(stations, std::vector<std::uint8_t>{255});
}

TEST(TryWait, FollowsTheFramesAtTheRate) {
    // A read of one register: 8 + 7 characters, 3.5 characters of silence after each, at 11 bits
    // a character; above 19200 baud the silences are 1.75 ms each.
    const double at9600 = 15 * 11 * 1e6 / 9600 + 7 * 11 * 1e6 / 9600;
    // 15 characters of frames and 7 of silence are 22 x 11 = 242 bits, about 25,208 microseconds
    // at 9600 baud. The 11 bits are start, eight data, parity and stop.
    EXPECT_NEAR(serialTryMicros({.baud = 9600, .parity = Parity::Even, .dataBits = 8, .stopBits = 1}, 0), at9600, 1e-6);
    // The second argument is in milliseconds while the result is in microseconds, so a turnaround
    // of 50 adds 50,000.
    EXPECT_NEAR(serialTryMicros({.baud = 9600, .parity = Parity::Even, .dataBits = 8, .stopBits = 1}, 50),
                at9600 + 50'000, 1e-6);
    // Without parity and with one stop bit a character has 10 bits, so the frames take 150 bits,
    // about 1,302 microseconds. The two fixed silences of 1,750 then outweigh them.
    EXPECT_NEAR(serialTryMicros({.baud = 115200, .parity = Parity::None, .dataBits = 8, .stopBits = 1}, 0),
                15 * 10 * 1e6 / 115200 + 3500, 1e-6);
    // A silent try ends once the probe is on the wire and the turnaround has passed: 8
    // characters, then the turnaround; over TCP the turnaround alone, with no allowance.
    EXPECT_NEAR(serialFirstByteMicros({.baud = 9600, .parity = Parity::Even, .dataBits = 8, .stopBits = 1}, 50),
                8 * 11 * 1e6 / 9600 + 50'000, 1e-6);
    // Two stop bits without parity make 11 bits again: 88 bits, about 764 microseconds. No fixed
    // silence is added here, although the rate is above 19200.
    EXPECT_NEAR(serialFirstByteMicros({.baud = 115200, .parity = Parity::None, .dataBits = 8, .stopBits = 2}, 0),
                8 * 11 * 1e6 / 115200, 1e-6);
    EXPECT_EQ(tcpFirstByteMicros(50), 50'000);
    // A full try over TCP is allowed twice the turnaround, where the wait for the first byte is
    // the turnaround once.
    EXPECT_EQ(tcpTryMicros(50), 100'000);
    // 445 seconds are 7 x 60 + 25. The next duration stays under a minute and is written in
    // seconds with a decimal.
    EXPECT_EQ(durationText(445'000'000), "7 min 25 s");
    EXPECT_EQ(durationText(12'400'000), "12.4 s");
}

// A device as a table: the present ranges per read function, how it answers a hole, the
// functions it refuses and the most items it serves in one request.
struct Held {
    std::uint8_t function;
    // Both ends belong to the range, so a single register has first equal to last.
    std::uint32_t first;
    std::uint32_t last;
};

struct FakeDevice {
    std::vector<Held> present;
    ReadOutcome holeOutcome = ReadOutcome::Exception;
    std::uint8_t holeException = 0x02;
    std::vector<std::uint8_t> refusedFunctions;
    std::uint32_t maxQuantity = 2000; // above it: exception 03
    // The number of requests answered before the line goes; left empty, the line holds.
    std::optional<std::size_t> lostAfter;
    std::size_t requests = 0;

    [[nodiscard]] bool holds(std::uint8_t function, std::uint32_t address) const {
        return std::any_of(present.begin(), present.end(), [&](const Held &r) {
            return r.function == function && r.first <= address && address <= r.last;
        });
    }
    // The value the device holds at an address: its own number, for the values read.
    static std::uint16_t valueAt(std::uint32_t address) { return static_cast<std::uint16_t>(address * 7 + 1); }

    // The order of the checks decides which answer wins: a lost line, then a refused function,
    // then too large a quantity, then a hole. A refused function therefore answers 01 even when
    // the quantity is also too large.
    ReadReply read(std::uint8_t function, std::uint32_t start, std::uint32_t quantity) {
        // Counted before the checks, so refused and lost requests count as well. With lostAfter at
        // 2, the third request is the first to fail.
        ++requests;
        if (lostAfter && requests > *lostAfter) {
            return {.outcome = ReadOutcome::LineLost, .exception = 0, .values = {}, .detail = "gone"};
        }
        if (std::find(refusedFunctions.begin(), refusedFunctions.end(), function) != refusedFunctions.end()) {
            return {.outcome = ReadOutcome::Exception, .exception = 0x01, .values = {}, .detail = {}};
        }
        if (quantity > maxQuantity) {
            return {.outcome = ReadOutcome::Exception, .exception = 0x03, .values = {}, .detail = {}};
        }
        std::vector<std::uint16_t> values;
        // One hole fails the whole read and the values gathered so far are dropped. The reply does
        // not say which address was missing, so the search has to find the edge with further
        // requests.
        for (std::uint32_t address = start; address < start + quantity; ++address) {
            if (!holds(function, address)) {
                return {.outcome = holeOutcome, .exception = holeException, .values = {}, .detail = {}};
            }
            values.push_back(valueAt(address));
        }
        return {.outcome = ReadOutcome::Data, .exception = 0, .values = values, .detail = {}};
    }
};

using SpanShape = std::tuple<int, std::uint32_t, std::uint32_t, SpanState>; // function, first, last, state

// Leaves out the values and exception codes, so that one comparison checks the bounds, states and
// order of the spans.
std::vector<SpanShape> shapesOf(const MapSearchResult &result) {
    std::vector<SpanShape> shapes;
    for (const MapSpan &span : result.spans) {
        shapes.emplace_back(span.function, span.first, span.last, span.state);
    }
    return shapes;
}

// The device is taken by reference because its request count and the point where its line is lost
// must carry over from one read to the next, and the tests look at the count afterwards.
MapSearchResult search(FakeDevice &device, const std::vector<AreaSpan> &areas, const SearchLimits &limits) {
    return searchMap(
        areas,
        [&](std::uint8_t function, std::uint32_t start, std::uint32_t quantity) {
            return device.read(function, start, quantity);
        },
        limits);
}

TEST(MapSearch, FindsTheExactEdgesOfEveryPresentRange) {
    FakeDevice device;
    device.present = {
        {.function = 3, .first = 0,   .last = 9   },
        {.function = 3, .first = 15,  .last = 29  },
        {.function = 3, .first = 250, .last = 250 }, // one register past a whole request
        {.function = 1, .first = 3,   .last = 2002}, // across two requests of bits
    };
    const MapSearchResult result =
        search(device,
               {
                   {.function = 3, .first = 0, .last = 299 },
                   {.function = 1, .first = 0, .last = 2999}
    },
               {});
    // The spans cover each area without gaps, holes included, and keep the order in which the
    // areas were given: function 3 before function 1.
    EXPECT_EQ(shapesOf(result), (std::vector<SpanShape>{
                                    {3, 0,    9,    SpanState::Present},
                                    {3, 10,   14,   SpanState::Absent },
                                    {3, 15,   29,   SpanState::Present},
                                    {3, 30,   249,  SpanState::Absent },
                                    {3, 250,  250,  SpanState::Present},
                                    {3, 251,  299,  SpanState::Absent },
                                    {1, 0,    2,    SpanState::Absent },
                                    {1, 3,    2002, SpanState::Present},
                                    {1, 2003, 2999, SpanState::Absent },
    }));
    EXPECT_EQ(result.requests, device.requests);
    // The values come in address order, each where it was read.
    const MapSpan &second = result.spans[2];
    // Addresses 15 to 29 make 15 values, from 15 x 7 + 1 = 106 to 29 x 7 + 1 = 204. The value
    // depends on the address, so a shifted copy would show.
    ASSERT_EQ(second.values.size(), 15U);
    EXPECT_EQ(second.values.front(), FakeDevice::valueAt(15));
    EXPECT_EQ(second.values.back(), FakeDevice::valueAt(29));
    // The map text keeps the present ranges alone, puts the coils first although they were
    // searched second, and counts from one: coil 3 becomes B4 and register 250 becomes W40251.
    EXPECT_EQ(deviceMapText(mapOfSearch(result)), "area,first,last\n"
                                                  "coils,B4,B2003\n"
                                                  "holding registers,W40001,W40010\n"
                                                  "holding registers,W40016,W40030\n"
                                                  "holding registers,W40251,W40251\n");
}

TEST(MapSearch, ClassifiesEveryAddressOfRandomDevices) {
    // The fixed seed repeats the same devices from run to run, so a failing round can be run
    // again.
    std::mt19937 random(19);
    for (int round = 0; round < 200; ++round) {
        FakeDevice device;
        std::uint32_t address = std::uniform_int_distribution<std::uint32_t>(0, 20)(random);
        while (address < 400) {
            const std::uint32_t length = std::uniform_int_distribution<std::uint32_t>(1, 40)(random);
            // The end is inclusive, hence the minus one: address 10 with length 5 holds 10 to 14.
            // The gap added next is at least 1, so two ranges never touch and each stays a span of
            // its own.
            device.present.push_back({.function = 4, .first = address, .last = address + length - 1});
            address += length + std::uniform_int_distribution<std::uint32_t>(1, 60)(random);
        }
        // Drawn apart from the search's own maximum below, so the search may ask for more than the
        // device serves. It must not take that exception 03 for a hole.
        device.maxQuantity = std::uniform_int_distribution<std::uint32_t>(8, 125)(random); // exception 03 above
        const SearchLimits limits{.maxRegisters = std::uniform_int_distribution<std::uint32_t>(1, 125)(random),
                                  .maxBits = 2000,
                                  .maxRequests = 100'000};
        SCOPED_TRACE("round " + std::to_string(round) + ", max registers " + std::to_string(limits.maxRegisters));
        const MapSearchResult result = search(device,
                                              {
                                                  {.function = 4, .first = 0, .last = 499}
        },
                                              limits);
        // The first address not yet covered. Each span must start exactly there, which rules out
        // gaps and overlaps, and the final 500 proves that the area was covered to its end.
        std::uint32_t next = 0;
        for (const MapSpan &span : result.spans) {
            ASSERT_EQ(span.first, next);
            for (std::uint32_t a = span.first; a <= span.last; ++a) {
                // Checks present against not present; which state a hole gets is left to the next
                // test.
                ASSERT_EQ(span.state == SpanState::Present, device.holds(4, a)) << "address " << a;
                if (span.state == SpanState::Present) {
                    ASSERT_EQ(span.values[a - span.first], FakeDevice::valueAt(a));
                }
            }
            next = span.last + 1;
        }
        EXPECT_EQ(next, 500U);
    }
}

TEST(MapSearch, NamesTheWayADeviceAnswersItsHoles) {
    // The range lies inside the area, with a hole on each side, so both edges must be found
    // whichever way the holes answer.
    const std::vector<Held> present{
        {.function = 3, .first = 4, .last = 7}
    };
    struct Case {
        ReadOutcome outcome;
        std::uint8_t exception;
        SpanState state;
    };
    for (const Case &c : {
             Case{ReadOutcome::Timeout,   0,    SpanState::Silent},
             Case{ReadOutcome::Exception, 0x04, SpanState::Failed},
             Case{ReadOutcome::Exception, 0x02, SpanState::Absent}
    }) {
        FakeDevice device;
        device.present = present;
        device.holeOutcome = c.outcome;
        device.holeException = c.exception;
        const MapSearchResult result = search(device,
                                              {
                                                  {.function = 3, .first = 0, .last = 15}
        },
                                              {});
        EXPECT_EQ(shapesOf(result), (std::vector<SpanShape>{
                                        {3, 0, 3,  c.state           },
                                        {3, 4, 7,  SpanState::Present},
                                        {3, 8, 15, c.state           }
        }));
    }
}

TEST(MapSearch, ARefusedFunctionCostsOneRequestForTheWholeArea) {
    FakeDevice device;
    device.refusedFunctions = {0x02};
    const MapSearchResult result = search(device,
                                          {
                                              {.function = 2, .first = 0, .last = 9999}
    },
                                          {});
    // Even if all were answered, 10,000 inputs at 2,000 a request would take five requests.
    // Exception 01 speaks for the function and not for an address, so the first reply settles the
    // area.
    EXPECT_EQ(shapesOf(result), (std::vector<SpanShape>{
                                    {2, 0, 9999, SpanState::Refused}
    }));
    EXPECT_EQ(result.spans[0].exception, 0x01);
    EXPECT_EQ(result.requests, 1U);
}

TEST(MapSearch, StopsAtTheBoundOrALostLineAndLeavesTheRestUnread) {
    FakeDevice bounded;
    bounded.present = {
        {.function = 3, .first = 0, .last = 9}
    };
    // Reading 1,000 registers at 125 a request takes eight requests, so ten leave two for
    // narrowing down the holes, too few to finish.
    const MapSearchResult few = search(bounded,
                                       {
                                           {.function = 3, .first = 0, .last = 999}
    },
                                       {.maxRegisters = 125, .maxBits = 2000, .maxRequests = 10});
    EXPECT_EQ(few.requests, 10U);
    EXPECT_EQ(bounded.requests, 10U);
    ASSERT_FALSE(few.spans.empty());
    EXPECT_EQ(few.spans.back().state, SpanState::NotSearched);
    // Spans run upwards, so one that starts after 9 cannot contain any of the present registers 0
    // to 9. Those may be left unsearched, but not be called absent.
    for (const MapSpan &span : few.spans) {
        if (span.state == SpanState::Absent) {
            EXPECT_GT(span.first, 9U); // nothing present is called absent
        }
    }

    // The bound is shared: the coils' first request is split before the holding registers' last.
    FakeDevice shared;
    shared.present = {
        {.function = 3, .first = 0, .last = 9},
        {.function = 1, .first = 0, .last = 4}
    };
    // 500 requests do not settle all 400 addresses. The coils come second in the list, yet they
    // are finished, and what stays unsearched is the end of the holding registers.
    const MapSearchResult both =
        search(shared,
               {
                   {.function = 3, .first = 0, .last = 299},
                   {.function = 1, .first = 0, .last = 99 }
    },
               {.maxRegisters = 100, .maxBits = 100, .maxRequests = 500});
    const auto has = [&](const SpanShape &shape) {
        const std::vector<SpanShape> shapes = shapesOf(both);
        return std::find(shapes.begin(), shapes.end(), shape) != shapes.end();
    };
    EXPECT_TRUE(has({1, 0, 4, SpanState::Present}));
    EXPECT_TRUE(has({1, 5, 99, SpanState::Absent}));
    EXPECT_TRUE(has({3, 0, 9, SpanState::Present}));
    const auto firstCoils =
        std::find_if(both.spans.begin(), both.spans.end(), [](const MapSpan &span) { return span.function == 1; });
    // Guards the std::prev below, which must not step back from the first span.
    ASSERT_NE(firstCoils, both.spans.begin());
    EXPECT_EQ(std::prev(firstCoils)->state, SpanState::NotSearched); // the holding registers' end
    EXPECT_EQ(std::prev(firstCoils)->last, 299U);

    FakeDevice lost;
    lost.present = {
        {.function = 3, .first = 0, .last = 999}
    };
    // The two answered requests cover 0 to 249, which shows the default of 125 registers a
    // request. They come back joined as one present span, and the rest as one unsearched span.
    lost.lostAfter = 2;
    const MapSearchResult gone = search(lost,
                                        {
                                            {.function = 3, .first = 0, .last = 999}
    },
                                        {});
    // The text is the detail of the failed reply, passed on to the result unchanged.
    EXPECT_EQ(gone.lineLost, "gone");
    EXPECT_EQ(shapesOf(gone), (std::vector<SpanShape>{
                                  {3, 0,   249, SpanState::Present    },
                                  {3, 250, 999, SpanState::NotSearched}
    }));
}

} // namespace
} // namespace rtuaddr::plan
