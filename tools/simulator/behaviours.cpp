/*
 * Turns a behaviour's text into settings and moves values in a station's image by them.
 * parseMotion() reads the text; add() registers a behaviour, and the public advance() calls step()
 * for those that are due. step() reads the image, takes over a value a client wrote, lets the
 * private advance() compute the next one and writes it back encoded. Moving::stored ties the steps
 * together: it is empty until the first value is written, and afterwards a difference from the
 * image reveals a client's write.
 */
#include "simulator/behaviours.h"
#include "protocol/function_codes.h"

#include "ground/plain_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace rtuaddr::simulator {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::plan;

namespace {

struct MotionName {
    std::string_view name;
    Motion motion;
    std::uint32_t periodMs; // the period when none is given
};

// The names stay in lower case, because parseMotion() lowers the word before it compares.
constexpr std::array<MotionName, 5> motionNames{
    {
     {.name = "ramp", .motion = Motion::Ramp, .periodMs = 10000},
     {.name = "sine", .motion = Motion::Sine, .periodMs = 10000},
     {.name = "counter", .motion = Motion::Counter, .periodMs = 1000},
     {.name = "random", .motion = Motion::Random, .periodMs = 1000},
     {.name = "toggle", .motion = Motion::Toggle, .periodMs = 1000},
     }
};

// A ramp or a sine moves in this many steps a period, none shorter than minStepMs.
constexpr std::uint32_t smoothSteps = 100;
// Also the shortest period that period() accepts.
constexpr std::uint32_t minStepMs = 50;

// The whole text must be one finite number: 5x, an empty text, inf and nan all give none, and so
// does a leading plus sign, which from_chars does not take.
std::optional<double> number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Changes ASCII letters only, whatever the locale.
std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return result;
}

// 10s, 500ms, 1.5s: from 50 ms to a day.
std::optional<std::uint32_t> period(std::string_view text) {
    // ms is tested first, because it ends with s too: 500ms loses two characters and gives 500,
    // 1.5s loses one and gives 1500.
    const bool millis = text.ends_with("ms");
    if (!millis && !text.ends_with("s")) {
        return std::nullopt;
    }
    const auto value = number(text.substr(0, text.size() - (millis ? 2 : 1)));
    if (!value) {
        return std::nullopt;
    }
    const double ms = millis ? *value : *value * 1000.0;
    // The limits come before the cast, so that the result fits 32 bits; a fraction of a
    // millisecond is then cut off.
    if (ms < minStepMs || ms > 86400000.0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(ms);
}

bool isWhole(ValueType type) {
    return type != ValueType::Float && type != ValueType::Double;
}

// The value's text for the codec: whole types take the whole part, a bool 0 or 1.
std::string valueText(double value, ValueType type) {
    if (type == ValueType::Bool) {
        return value >= 0.5 ? "1" : "0";
    }
    // floor goes down for negative values too, so -2.5 becomes -3; %.0f alone would round 7.9 up
    // to 8.
    std::array<char, 40> text{};
    const int length = isWhole(type) ? std::snprintf(text.data(), text.size(), "%.0f", std::floor(value))
                                     : std::snprintf(text.data(), text.size(), "%.9g", value);
    return std::string(text.data(), static_cast<std::size_t>(std::max(length, 0)));
}

} // namespace

// Either settings or problem is filled, not both. After the kind, a range and a period may come in
// either order, told apart by the two dots; a second range or period replaces the first. "Sine
// -5..5 20s" gives Motion::Sine, low -5, high 5 and periodMs 20000.
ParsedMotion parseMotion(std::string_view text, bool isBool) {
    ParsedMotion result;
    const std::string usage = "a behaviour is ramp, sine, counter, random or toggle, with a range LOW..HIGH and a "
                              "period (10s, 500ms) if wanted, not " +
                              std::string(trimBlanks(text));
    std::vector<std::string_view> words;
    // Each round trims the blanks before the next word, so runs of blanks and tabs make no empty
    // words.
    for (std::string_view rest = trimBlanks(text); !rest.empty(); rest = trimBlanks(rest)) {
        const auto blank = rest.find_first_of(" \t");
        words.push_back(rest.substr(0, blank));
        rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank);
    }
    if (words.empty() || words.size() > 3) {
        result.problem = usage;
        return result;
    }
    const std::string kind = lowered(words[0]);
    const auto named = std::find_if(motionNames.begin(), motionNames.end(),
                                    [&](const MotionName &candidate) { return candidate.name == kind; });
    if (named == motionNames.end()) {
        result.problem = usage;
        return result;
    }
    MotionSettings settings{
        .motion = named->motion, .low = 0, .high = isBool ? 1.0 : 100.0, .periodMs = named->periodMs};
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string_view word = words[i];
        // A single decimal point does not match: 1.5..2.5 splits into 1.5 and 2.5.
        if (const auto dots = word.find(".."); dots != std::string_view::npos) {
            const auto low = number(word.substr(0, dots));
            const auto high = number(word.substr(dots + 2));
            if (!low || !high || *low >= *high) {
                result.problem = "a behaviour's range is LOW..HIGH with LOW below HIGH, not " + std::string(word);
                return result;
            }
            settings.low = *low;
            settings.high = *high;
        } else if (const auto ms = period(lowered(word))) {
            settings.periodMs = *ms;
        } else {
            result.problem =
                "a behaviour's period is a time from 50ms to a day, as 10s or 500ms, not " + std::string(word);
            return result;
        }
    }
    result.settings = settings;
    return result;
}

// nextStep equals start, so the first step is due at once.
void Behaviours::add(const ServedBehaviour &behaviour, Clock::time_point start) {
    moving_.push_back({.behaviour = behaviour,
                       .start = start,
                       .nextStep = start,
                       .lastStep = start,
                       .value = behaviour.start,
                       .stored = {}});
}

// Moves the value on by the behaviour's motion; the time to the next step.
std::uint32_t Behaviours::advance(Moving &moving, Clock::time_point now) {
    const ServedBehaviour &behaviour = moving.behaviour;
    const MotionSettings &settings = behaviour.settings;
    const double span = settings.high - settings.low;
    const auto elapsedMs =
        static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now - moving.start).count());
    // Counter, random and toggle step once a period; ramp and sine replace this with a shorter
    // step.
    std::uint32_t stepMs = settings.periodMs;
    switch (settings.motion) {
    case Motion::Ramp:
        // A period of 10000 ms gives steps of 100 ms; one of 1000 ms would give 10 and is raised
        // to 50.
        stepMs = std::max(settings.periodMs / smoothSteps, minStepMs);
        // The first step adds nothing, so that the start value itself is shown.
        if (!moving.stored.empty()) {
            // By the time gone since the last step, so that a late step does not slow the ramp.
            const auto sinceMs = static_cast<double>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now - moving.lastStep).count());
            // With a range of 0..100 in 10000 ms, 100 ms add 1 and a late step after 250 ms adds
            // 2.5.
            moving.value += span * sinceMs / settings.periodMs;
        }
        // The overshoot is dropped. Only the upper end is tested, so a value written below low
        // climbs from where it is.
        if (moving.value > settings.high) {
            moving.value = settings.low;
        }
        break;
    case Motion::Sine:
        stepMs = std::max(settings.periodMs / smoothSteps, minStepMs);
        // Computed from the time since the start alone, so a written value has no effect on the
        // next step. For 0..100 in 10 s it is 50 at 0 s, 100 at 2.5 s and 0 at 7.5 s.
        moving.value =
            settings.low + span * (1.0 + std::sin(2.0 * std::numbers::pi * elapsedMs / settings.periodMs)) / 2.0;
        break;
    case Motion::Counter:
        if (!moving.stored.empty()) {
            // A written 7.5 goes on with 8.
            moving.value = std::floor(moving.value) + 1;
        }
        if (moving.value > settings.high) {
            moving.value = settings.low;
        }
        break;
    case Motion::Random: {
        // A xorshift generator, whose state must not be 0 or it would stay 0. All behaviours share
        // it, so the values one gets depend on the order of the steps.
        seed_ ^= seed_ << 13U;
        seed_ ^= seed_ >> 7U;
        seed_ ^= seed_ << 17U;
        const double unit = static_cast<double>(seed_ >> 11U) / 9007199254740992.0; // [0, 1)
        // The added 1 lets a whole value reach the upper end: 10..20 has 11 outcomes, and unit
        // stays below 1, so 21 cannot come.
        moving.value = isWhole(behaviour.type) ? std::floor(settings.low + unit * (std::floor(span) + 1))
                                               : settings.low + unit * span;
        break;
    }
    case Motion::Toggle:
        // The first step gives low whatever the start value; later, low turns to high and anything
        // else to low.
        moving.value = moving.stored.empty() || moving.value != settings.low ? settings.low : settings.high;
        break;
    }
    return stepMs;
}

void Behaviours::step(Moving &moving, StationImage &image, Clock::time_point now) {
    const ServedBehaviour &behaviour = moving.behaviour;
    // Coils and discrete inputs have the lowest function codes; a mask marks a bit inside a
    // register.
    const bool bit = behaviour.function <= function::readDiscreteInputs || behaviour.mask != 0;
    const std::uint32_t count = bit ? 1 : std::max<std::uint32_t>(valueRegisters(behaviour.type, 0), 1);
    // The value as the image holds it now: a client's write shows as a change since the last step.
    std::vector<std::uint16_t> current(count);
    std::vector<std::uint16_t> &registers =
        behaviour.function == function::readInputRegisters ? image.inputRegisters : image.holdingRegisters;
    std::vector<std::uint8_t> &bits =
        behaviour.function == function::readDiscreteInputs ? image.discreteInputs : image.coils;
    if (behaviour.address + count >
        (behaviour.function <= function::readDiscreteInputs ? bits.size() : registers.size())) {
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        current[i] = behaviour.function <= function::readDiscreteInputs ? bits[behaviour.address]
                     : behaviour.mask != 0 ? ((registers[behaviour.address] & behaviour.mask) != 0 ? 1 : 0)
                                           : registers[behaviour.address + i];
    }
    // The registers are compared, not the values, so that the fraction a whole type cannot store
    // survives in moving.value. A ramp adding 0.1 a step would stand still if it were read back
    // each time.
    if (!moving.stored.empty() && current != moving.stored) {
        const DecodedValue written = bit ? DecodedValue{.text = current[0] != 0 ? "1" : "0", .problem = {}}
                                         : decodeValue(behaviour.type, current, behaviour.order);
        // A text that is no finite number leaves the behaviour on its own value.
        if (const auto value = number(written.text)) {
            moving.value = *value;
        }
    }
    const std::uint32_t stepMs = advance(moving, now);
    // Counted from the planned time, so that small delays do not add up: planned for 1000, run at
    // 1030 with a step of 100, the next is at 1100. Run at 1500, it is 1500, and the missed steps
    // are not made up.
    moving.nextStep = std::max(moving.nextStep + std::chrono::milliseconds(stepMs), now);
    // Set after advance(), which needs the previous time for the ramp.
    moving.lastStep = now;
    std::vector<std::uint16_t> next;
    if (bit) {
        next.push_back(moving.value >= 0.5 ? 1 : 0);
    } else {
        const EncodedValue encoded =
            encodeValue(behaviour.type, valueText(moving.value, behaviour.type), behaviour.order);
        if (!encoded.problem.empty() || encoded.registers.size() != count) {
            // moving.value and nextStep have already moved on, so the motion continues unseen and
            // shows again once its value can be encoded. stored still matches what the last
            // written step left.
            return; // outside the type's range: the value stays as it is
        }
        next = encoded.registers;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (behaviour.function <= function::readDiscreteInputs) {
            bits[behaviour.address] = static_cast<std::uint8_t>(next[0]);
        } else if (behaviour.mask != 0) {
            // Sets or clears the masked bit and keeps the register's other bits as they are now.
            registers[behaviour.address] =
                static_cast<std::uint16_t>(next[0] != 0 ? registers[behaviour.address] | behaviour.mask
                                                        : registers[behaviour.address] & ~behaviour.mask);
        } else {
            registers[behaviour.address + i] = next[i];
        }
    }
    // Kept for the next step's comparison, and from here on the behaviour no longer counts as
    // being at its first step.
    moving.stored = next;
}

} // namespace rtuaddr::simulator
