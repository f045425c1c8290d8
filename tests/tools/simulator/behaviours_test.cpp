// Values that move in the simulator's image, stepped with times of the test's own.
#include "simulator/behaviours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rtuaddr::simulator {

using namespace rtuaddr::ground;
using namespace rtuaddr::plan;

namespace {

using namespace std::chrono_literals;
using Clock = Behaviours::Clock;

// Parses motion texts into settings, then lets Behaviours write moving values into a station image
// at chosen times. Stepper owns the image and the time origin, and each call of its at method
// advances the behaviours to an offset from that origin, so nothing sleeps or depends on the
// machine's speed. A behaviour is added first and then stepped with rising offsets, and the tests
// read the registers after each step. The image is also the way in for a client's write, which the
// next step has to respect.
TEST(Behaviours, ReadsTheKindRangeAndPeriod) {
    struct Case {
        std::string text;
        bool isBool;
        Motion motion;
        double low, high;
        std::uint32_t periodMs;
    };
    // What a text leaves out is filled in by kind: a ramp takes 0..100 and 10 s, random and toggle
    // take a period of 1 s. Case and extra blanks do not matter, and 2.5s becomes 2500 ms.
    const std::vector<Case> cases{
        {"ramp 0..100 10s",    false, Motion::Ramp,    0,  100, 10000},
        {"  Sine  -5..5 2.5s", false, Motion::Sine,    -5, 5,   2500 },
        {"counter 500ms",      false, Motion::Counter, 0,  100, 500  },
        {"random 10..20",      false, Motion::Random,  10, 20,  1000 },
        {"toggle",             true,  Motion::Toggle,  0,  1,   1000 },
        {"ramp",               false, Motion::Ramp,    0,  100, 10000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedMotion parsed = parseMotion(c.text, c.isBool);
        ASSERT_TRUE(parsed.settings) << parsed.problem;
        EXPECT_EQ(parsed.settings->motion, c.motion);
        EXPECT_EQ(parsed.settings->low, c.low);
        EXPECT_EQ(parsed.settings->high, c.high);
        EXPECT_EQ(parsed.settings->periodMs, c.periodMs);
    }
    // A range must rise, a period needs its unit, and an empty text is no motion.
    for (const std::string text : {"wobble", "ramp 5..1", "ramp 0..1 10", "ramp 10ms", "ramp 0..1 1s 2s 3s", ""}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseMotion(text, false).settings);
    }
}

// Holds one start time for the whole test, so that every offset is measured from the same point.
struct Stepper {
    StationImage image = newStationImage();
    Behaviours behaviours;
    Clock::time_point start = Clock::now();
    void at(Clock::duration when) {
        // Station 1 gets the image, any other station a null pointer.
        behaviours.advance(start + when, [this](std::uint8_t station) { return station == 1 ? &image : nullptr; });
    }
};

// A mask of 0 means the value takes the whole register. The last argument is the value to begin
// from, not a time.
ServedBehaviour behaviour(Motion motion, double low, double high, std::uint32_t periodMs, double start = 0) {
    return ServedBehaviour{
        .station = 1,
        .function = 0x03,
        .address = 0,
        .mask = 0,
        .type = ValueType::Int16,
        .order = ByteOrder::Abcd,
        .settings = {.motion = motion, .low = low, .high = high, .periodMs = periodMs},
        .start = start
    };
}

TEST(Behaviours, ACounterCountsWrapsAndGoesOnFromAWrite) {
    Stepper stepper;
    stepper.behaviours.add(behaviour(Motion::Counter, 0, 10, 100, 8), stepper.start);
    std::vector<int> seen;
    for (int step = 0; step < 4; ++step) {
        stepper.at(step * 100ms);
        seen.push_back(stepper.image.holdingRegisters[0]);
    }
    // The first step shows the start value itself; after the high end of 10 the next count is the
    // low end, 0.
    EXPECT_EQ(seen, (std::vector<int>{8, 9, 10, 0}));
    // The last count fell at 300 ms and the period is 100 ms, so the next is due at 400.
    stepper.at(350ms); // not yet due: the value stays
    EXPECT_EQ(stepper.image.holdingRegisters[0], 0);
    stepper.image.holdingRegisters[0] = 5; // a client's write
    stepper.at(400ms);
    // The counter adds to what it finds in the register, not to a count of its own: the written 5
    // becomes 6.
    EXPECT_EQ(stepper.image.holdingRegisters[0], 6);
}

TEST(Behaviours, ARampClimbsByTheTimeGoneAndARegisterBitTogglesAlone) {
    Stepper stepper;
    stepper.behaviours.add(behaviour(Motion::Ramp, 0, 1000, 10000), stepper.start);
    ServedBehaviour bit = behaviour(Motion::Toggle, 0, 1, 200);
    bit.address = 1;
    // Bit 3 is 0x0008, so 0xF0F0 turns into 0xF0F8 and back. The other bits are set beforehand so
    // that a write of the whole register would show.
    bit.mask = 1U << 3U;
    bit.type = ValueType::Bool;
    stepper.image.holdingRegisters[1] = 0xF0F0;
    stepper.behaviours.add(bit, stepper.start);
    std::vector<int> ramp;
    std::vector<int> toggled;
    for (int step = 0; step < 3; ++step) {
        stepper.at(step * 200ms);
        ramp.push_back(stepper.image.holdingRegisters[0]);
        toggled.push_back(stepper.image.holdingRegisters[1]);
    }
    // 1000 units in 10000 ms is 0.1 for each millisecond, hence 20 for each step of 200 ms.
    EXPECT_EQ(ramp, (std::vector<int>{0, 20, 40}));
    EXPECT_EQ(toggled, (std::vector<int>{0xF0F0, 0xF0F8, 0xF0F0}));
}

} // namespace
} // namespace rtuaddr::simulator
