// When triggers are due: intervals, and times of day in a time zone with
// daylight saving (Europe/Berlin: 2026-03-29 02:00 → 03:00, 2026-10-25
// 03:00 → 02:00).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "agents/schedule.h"

namespace kv {
namespace {

// std::tm counts years from 1900 and months from 0, so 2026-03-29 is stored as 126, 2, 29.
std::tm wallClock(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return t;
}

Date utc(int y, int mo, int d, int h, int mi, int s = 0) {
    // timegm reads the fields as UTC whatever TZ says, so expected values built here do not depend
    // on the zone under test.
    std::tm t = wallClock(y, mo, d, h, mi, s);
    return Date::fromUnix(double(timegm(&t)));
}

// A wall-clock time that exists once.
Date local(int y, int mo, int d, int h, int mi, int s = 0) {
    std::tm t = wallClock(y, mo, d, h, mi, s);
    // Lets mktime work out whether daylight saving applies. The 0 left by wallClock would mean
    // standard time, and 10:00 in June would become 09:00 UTC instead of 08:00.
    t.tm_isdst = -1;
    return Date::fromUnix(double(mktime(&t)));
}

// The enabled flag keeps its default, which is on, as the cases that expect a due trigger show.
Trigger daily(int h, int m, std::optional<Date> lastRun) {
    Trigger t;
    t.schedule = Trigger::Schedule::daily(h, m);
    t.lastRun = lastRun;
    return t;
}

Trigger every(std::int64_t minutes, std::optional<Date> lastRun) {
    Trigger t;
    t.schedule = Trigger::Schedule::every(minutes);
    t.lastRun = lastRun;
    return t;
}

class ScheduleTest : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied into a string, since setenv may invalidate the pointer from getenv. The optional
        // keeps an unset TZ apart from an empty one, so TearDown can restore either.
        saved = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "Europe/Berlin", 1);
        // Makes the C library take over the new zone; localtime_r, for one, need not read TZ again
        // by itself.
        tzset();
    }
    void TearDown() override {
        if (saved) setenv("TZ", saved->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved;
};

TEST_F(ScheduleTest, TodaysTimeOfDay) {
    // The target lies on the calendar day of now and may be before or after it. Berlin is two
    // hours ahead of UTC in summer, so 08:00 gives 06:00 UTC, and one hour in winter, giving
    // 07:00. On 29 March 02:00, 02:30 and 03:00 all give 01:00 UTC, because the clock jumps there.
    // On 25 October 02:30 happens at 00:30 and 01:30 UTC, and the first counts.
    struct Case {
        const char* what;
        Date now;
        int hour, minute;
        std::optional<Date> target;
    } cases[] = {
        {"summer", local(2026, 6, 10, 10, 0), 8, 0, utc(2026, 6, 10, 6, 0)},
        {"winter", local(2026, 1, 10, 10, 0), 8, 0, utc(2026, 1, 10, 7, 0)},
        {"just after midnight", local(2026, 6, 10, 0, 0, 10), 0, 0, utc(2026, 6, 9, 22, 0)},
        {"later today", local(2026, 6, 10, 1, 0), 23, 30, utc(2026, 6, 10, 21, 30)},
        {"in the spring gap: where the gap ends", local(2026, 3, 29, 12, 0), 2, 30, utc(2026, 3, 29, 1, 0)},
        {"the gap's first minute", local(2026, 3, 29, 12, 0), 2, 0, utc(2026, 3, 29, 1, 0)},
        {"after the gap", local(2026, 3, 29, 12, 0), 3, 0, utc(2026, 3, 29, 1, 0)},
        {"before the gap", local(2026, 3, 29, 12, 0), 1, 59, utc(2026, 3, 29, 0, 59)},
        {"the repeated hour: its first time", local(2026, 10, 25, 12, 0), 2, 30, utc(2026, 10, 25, 0, 30)},
        {"after the repeated hour", local(2026, 10, 25, 12, 0), 3, 0, utc(2026, 10, 25, 2, 0)},
        {"no such hour", local(2026, 6, 10, 10, 0), 24, 0, std::nullopt},
        {"no such minute", local(2026, 6, 10, 10, 0), 7, 60, std::nullopt},
        {"negative", local(2026, 6, 10, 10, 0), -1, 0, std::nullopt},
    };
    // Hours and minutes out of range give no target. mktime alone would roll them over, turning
    // 24:00 into midnight of the next day.
    for (const auto& c : cases) EXPECT_EQ(Schedule::dailyTarget(c.now, c.hour, c.minute), c.target) << c.what;
}

TEST_F(ScheduleTest, DailyTriggers) {
    const Date yesterday = local(2026, 6, 9, 8, 0);
    // A daily trigger is due once today's target is reached and the last run lies before that
    // target. A trigger made at ten for eight carries ten o'clock as its last run, so it waits
    // until the next morning. A run missed at 23:30 is not made up at 01:00, since by then the
    // target is 23:30 of the new day. In the repeated hour the run at 00:30:05 UTC is already past
    // the target of 00:30, so 01:30:05 does not start another.
    struct Case {
        const char* what;
        Trigger trigger;
        Date now;
        bool due;
    } cases[] = {
        {"ten seconds early", daily(8, 0, yesterday), local(2026, 6, 10, 7, 59, 50), false},
        {"on the minute", daily(8, 0, yesterday), local(2026, 6, 10, 8, 0, 0), true},
        {"started at ten", daily(8, 0, yesterday), local(2026, 6, 10, 10, 0), true},
        {"ran today", daily(8, 0, local(2026, 6, 10, 8, 0, 10)), local(2026, 6, 10, 9, 0), false},
        {"made at ten for eight", daily(8, 0, local(2026, 6, 10, 10, 0)), local(2026, 6, 10, 23, 59), false},
        {"… runs the next morning", daily(8, 0, local(2026, 6, 10, 10, 0)), local(2026, 6, 11, 8, 0), true},
        {"made at seven for eight", daily(8, 0, local(2026, 6, 10, 7, 0)), local(2026, 6, 10, 8, 0, 20), true},
        {"never ran", daily(8, 0, std::nullopt), local(2026, 6, 10, 8, 1), true},
        {"midnight", daily(0, 0, local(2026, 6, 9, 0, 0, 20)), local(2026, 6, 10, 0, 0, 25), true},
        {"missed last night", daily(23, 30, local(2026, 6, 8, 23, 30)), local(2026, 6, 10, 1, 0), false},
        {"spring gap", daily(2, 30, local(2026, 3, 28, 2, 30)), utc(2026, 3, 29, 1, 0, 5), true},
        {"spring gap, not yet", daily(2, 30, local(2026, 3, 28, 2, 30)), utc(2026, 3, 29, 0, 59, 55), false},
        {"repeated hour, first time", daily(2, 30, local(2026, 10, 24, 2, 30)), utc(2026, 10, 25, 0, 30, 5), true},
        {"repeated hour, second time", daily(2, 30, utc(2026, 10, 25, 0, 30, 5)), utc(2026, 10, 25, 1, 30, 5), false},
        {"no such time", daily(25, 0, std::nullopt), local(2026, 6, 10, 10, 0), false},
    };
    for (const auto& c : cases) EXPECT_EQ(Schedule::isDue(c.trigger, c.now), c.due) << c.what;
}

TEST_F(ScheduleTest, IntervalsOnLaunchAndDisabled) {
    const Date last = local(2026, 6, 10, 10, 0);
    // Intervals below five minutes count as five: 2, 0 and -3 all become due at 300 seconds, while
    // 6 needs its full 360. The boundary itself is due, so 3600 seconds are enough for 60 minutes
    // and 3599 are not.
    struct Case {
        std::int64_t minutes;
        double after;
        bool due;
    } cases[] = {
        {2, 299, false}, {2, 300, true}, {5, 300, true}, {6, 359, false}, {6, 360, true},
        {0, 300, true},  {0, 299, false}, {-3, 300, true}, {60, 3599, false}, {60, 3600, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Schedule::isDue(every(c.minutes, last), last.plusSeconds(c.after)), c.due)
            << c.minutes << " min after " << c.after << " s";
    EXPECT_TRUE(Schedule::isDue(every(60, std::nullopt), last)) << "never ran: due at once";

    // Without a last run this trigger would be due at once, so only the flag can hold it back. The
    // daily one below is likewise past its time.
    auto off = every(5, std::nullopt);
    off.enabled = false;
    EXPECT_FALSE(Schedule::isDue(off, last));
    auto offDaily = daily(8, 0, std::nullopt);
    offDaily.enabled = false;
    EXPECT_FALSE(Schedule::isDue(offDaily, local(2026, 6, 10, 9, 0)));
    Trigger atLaunch;
    atLaunch.schedule = Trigger::Schedule::onLaunch();
    // Launch triggers are not a matter of time, so this check refuses them; the hub's
    // startScheduler runs them.
    EXPECT_FALSE(Schedule::isDue(atLaunch, last));
}

}  // namespace
}  // namespace kv
