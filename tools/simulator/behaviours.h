// Values that move while the simulator runs, so that an HMI's trends and alarms can be tried:
// a ramp, a sine, a counter, random values and a toggle, each with its range and period.  A
// value written by a client holds until the behaviour's next step; a counter or a ramp goes on
// from the written value.
#pragma once

#include "ground/value_type.h"
#include "plan/value_codec.h"
#include "protocol/function_codes.h"
#include "simulator/image_handler.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::simulator {

enum class Motion : std::uint8_t { Ramp, Sine, Counter, Random, Toggle };

// How one value moves: "ramp 0..100 10s", "sine -5..5 20s", "counter 0..9999 1s",
// "random 10..20 500ms", "toggle 2s".  The range and the period may be left out: 0..100 (0..1
// for a bool), and 10 s for a ramp or a sine, 1 s for the others.
struct MotionSettings {
    Motion motion = Motion::Ramp;
    double low = 0;
    double high = 100;
    std::uint32_t periodMs = 10000;
};

// The behaviour of a values file's cell, or the reason it is none.
struct ParsedMotion {
    std::optional<MotionSettings> settings;
    std::string problem;
};
[[nodiscard]] ParsedMotion parseMotion(std::string_view text, bool isBool);

// One moving value on one station: its first register or its bit, its type and byte order.
struct ServedBehaviour {
    std::uint8_t station = 1;
    std::uint8_t function = protocol::function::readHoldingRegisters; // the data area, by its read function
    std::uint32_t address = 0;                                        // 0-based
    std::uint16_t mask = 0;                                           // the bit of a register bit; 0: the whole value
    ground::ValueType type = ground::ValueType::Int16;
    plan::ByteOrder order = plan::ByteOrder::Abcd;
    MotionSettings settings;
    double start = 0; // the value it starts from
};

// The running behaviours of the images.
class Behaviours {
public:
    using Clock = std::chrono::steady_clock;

    void add(const ServedBehaviour &behaviour, Clock::time_point start);
    [[nodiscard]] bool empty() const { return moving_.empty(); }
    // Takes every behaviour whose step is due to its next value in the station's image.
    template <typename ImageOf> void advance(Clock::time_point now, ImageOf imageOf) {
        for (Moving &moving : moving_) {
            if (now >= moving.nextStep) {
                if (StationImage *image = imageOf(moving.behaviour.station)) {
                    step(moving, *image, now);
                }
            }
        }
    }

private:
    struct Moving {
        ServedBehaviour behaviour;
        Clock::time_point start;
        Clock::time_point nextStep;
        Clock::time_point lastStep;
        double value = 0;
        std::vector<std::uint16_t> stored; // what the last step put in the image
    };
    void step(Moving &moving, StationImage &image, Clock::time_point now);
    std::uint32_t advance(Moving &moving, Clock::time_point now);

    std::vector<Moving> moving_;
    std::uint64_t seed_ = 0x9E3779B97F4A7C15ULL;
};

} // namespace rtuaddr::simulator
