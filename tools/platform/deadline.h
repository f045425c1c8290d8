// The one clock and deadline every wait of the tool counts with: the client's answer, the bus
// probe's try, the simulator's silences and due answers.  A wait is the time left until a point
// of the steady clock, rounded up to whole milliseconds, so that a wait never ends before its
// deadline and a deadline that has passed waits no more.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace rtuaddr::platform {

using SteadyClock = std::chrono::steady_clock;

// The milliseconds from now until when, rounded up; 0 once when has come.
[[nodiscard]] inline std::uint32_t millisUntil(SteadyClock::time_point when,
                                               SteadyClock::time_point now = SteadyClock::now()) noexcept {
    if (when <= now) {
        return 0;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return left >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                            : static_cast<std::uint32_t>(left);
}

// The whole milliseconds from now until when, rounded down: a wait that must not pass when, whose
// last fraction of a millisecond the caller sleeps (std::this_thread::sleep_until) instead.
[[nodiscard]] inline int millisWithin(SteadyClock::time_point when,
                                      SteadyClock::time_point now = SteadyClock::now()) noexcept {
    if (when <= now) {
        return 0;
    }
    const auto left = std::chrono::floor<std::chrono::milliseconds>(when - now).count();
    return left >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                            : static_cast<int>(left);
}

// The same wait as poll() and WSAPoll() take it, an int.
[[nodiscard]] inline int pollMillis(SteadyClock::time_point when,
                                    SteadyClock::time_point now = SteadyClock::now()) noexcept {
    return static_cast<int>(millisUntil(when, now));
}

// A point of the steady clock that a wait must not pass.
struct Deadline {
    SteadyClock::time_point at;

    [[nodiscard]] static Deadline after(SteadyClock::duration wait, SteadyClock::time_point now = SteadyClock::now()) {
        return {.at = now + wait};
    }
    [[nodiscard]] std::uint32_t millisLeft(SteadyClock::time_point now = SteadyClock::now()) const noexcept {
        return millisUntil(at, now);
    }
    [[nodiscard]] bool passed(SteadyClock::time_point now = SteadyClock::now()) const noexcept { return now >= at; }
};

} // namespace rtuaddr::platform
