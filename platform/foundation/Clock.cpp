#include "platform/foundation/Clock.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Scheduler.h"

namespace fnd {

using detail::Scheduler;

Clock::time_point Clock::now() noexcept { return time_point(duration(Scheduler::current().nowNanos())); }

Date Clock::date() { return Date{Scheduler::current().date()}; }

std::string Clock::timeZone() { return DeviceLocale::timeZone(); }

Duration fromSeconds(double seconds) {
    // NaN means no wait; anything beyond a century (a "distant future" date) is a century, so that adding
    // it to the clock cannot overflow.
    constexpr double far = double(kFarFuture.count());
    double ns = seconds * 1e9;
    if (!(ns == ns)) return Duration(0);
    if (ns >= far) return kFarFuture;
    if (ns <= -far) return -kFarFuture;
    auto whole = int64_t(ns);
    if (double(whole) < ns) ++whole;
    return Duration(whole);
}

double toSeconds(Duration d) { return double(d.count()) / 1e9; }

}  // namespace fnd
