#include "agents/schedule.h"

#include <cmath>
#include <ctime>

namespace kv::Schedule {
namespace {

long offsetAt(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

}  // namespace

std::optional<Date> dailyTarget(Date now, std::int64_t hour, std::int64_t minute) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    const auto instant = std::time_t(std::floor(now.unix()));
    std::tm today{};
    localtime_r(&instant, &today);
    std::tm wanted{};
    wanted.tm_year = today.tm_year;
    wanted.tm_mon = today.tm_mon;
    wanted.tm_mday = today.tm_mday;
    wanted.tm_hour = int(hour);
    wanted.tm_min = int(minute);
    // The wanted wall-clock time, counted as if it were UTC.
    const std::time_t wall = timegm(&wanted);

    // The offsets in force around that day; an instant is the wanted time
    // when its own offset maps it onto the wall-clock time.
    const long before = offsetAt(wall - 86400), after = offsetAt(wall + 86400), at = offsetAt(wall);
    std::optional<std::time_t> first;
    for (long offset : {before, at, after}) {
        const std::time_t candidate = wall - offset;
        if (offsetAt(candidate) == offset && (!first || candidate < *first)) first = candidate;
    }
    if (first) return Date::fromUnix(double(*first));

    // Inside a gap: the first instant whose wall-clock time is not earlier
    // than the wanted one is where the gap ends.
    const long low = std::min({before, at, after}), high = std::max({before, at, after});
    std::time_t lo = wall - high, hi = wall - low;  // lo is before the gap's end, hi after it
    while (hi - lo > 1) {
        const std::time_t mid = lo + (hi - lo) / 2;
        if (mid + offsetAt(mid) >= wall) hi = mid;
        else lo = mid;
    }
    return Date::fromUnix(double(hi));
}

bool isDue(const Trigger& trigger, Date now) {
    if (!trigger.enabled) return false;
    const Date last = trigger.lastRun.value_or(distantPast);
    if (const auto* every = trigger.schedule.asEvery()) {
        const std::int64_t minutes = every->minutes < shortestEvery ? 5 : every->minutes;
        return now.secondsSince(last) >= double(minutes) * 60;
    }
    if (const auto* daily = trigger.schedule.asDaily()) {
        const auto target = dailyTarget(now, daily->hour, daily->minute);
        return target && *target <= now && last < *target;
    }
    return false;
}

}  // namespace kv::Schedule
