#pragma once
// The one source of "now" for the whole system.
//
//   fnd::TimePoint t = fnd::Clock::now();          // monotonic, integer nanoseconds
//   fnd::Date d = fnd::Clock::date();              // wall-clock date (seconds since 1970, UTC)
//   std::string zone = fnd::Clock::timeZone();     // the device time zone ("Asia/Shanghai", "UTC", ...)
//   fnd::Duration d = fnd::fromSeconds(2.3);       // seconds → nanoseconds, rounded up
//
// In the application the clock is real. In tests the world (World.h) owns a virtual clock that moves only
// when every platform thread is idle or blocked, jumping to the next due event.
//
// Deadline rule: every deadline the platform keeps (delayed calls, timers, dispatchAfter, timed waits,
// sleeps, run-loop runs until a time) expires strictly after its deadline: it fires kDeadlineLatency after
// it, never at the deadline itself, as on a real device where a timer is always a little late. Code that
// checks "elapsed > wait" or "elapsed >= wait" therefore always finds the wait over when the call fires,
// also when it measures elapsed time through Date (whose double seconds round at about 0.2 µs). A delay of
// zero (or less) means "on the next pass", at the current instant. A test that wants a 2 s delayed call to
// have fired advances 2 s + kDeadlineLatency (or more).
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

namespace fnd {

class Clock {
public:
    using rep = int64_t;
    using period = std::nano;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static constexpr bool is_steady = true;

    // Monotonic time: real in the application, virtual under a deterministic test world.
    static time_point now() noexcept;
    // The wall-clock date; under a test world a fixed base date plus the virtual time elapsed.
    static Date date();
    // IANA name of the device time zone.
    static std::string timeZone();
};

using Duration = Clock::duration;
using TimePoint = Clock::time_point;

inline constexpr Duration kDeadlineLatency = std::chrono::microseconds(1);
// The longest wait the platform keeps (a century); longer ones are cut to it.
inline constexpr Duration kFarFuture = std::chrono::hours(24 * 365 * 100);

// Seconds as a Duration, rounded up to the next nanosecond (so a wait is never shorter than asked); NaN is
// zero, and waits beyond kFarFuture are kFarFuture.
Duration fromSeconds(double seconds);
double toSeconds(Duration d);

}  // namespace fnd
