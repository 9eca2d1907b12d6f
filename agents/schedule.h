// When a trigger is due: its interval, or today's time of day in the user's
// time zone with the daylight-saving rules.
#pragma once

#include <cstdint>
#include <optional>

#include "agents/trigger.h"
#include "base/date.h"

namespace kv::Schedule {

// The start of year 1: stands in for a trigger that never ran.
constexpr Date distantPast{-63114076800.0};

// Shorter intervals than this many minutes run every 5 minutes.
constexpr std::int64_t shortestEvery = 6;

// Today's (the local date of now) hour:minute:00 in the local time zone. A
// time inside a daylight-saving gap moves to the first existing time after
// it; a time that occurs twice counts at its first occurrence. Nothing for a
// time no clock shows.
std::optional<Date> dailyTarget(Date now, std::int64_t hour, std::int64_t minute);

// Whether the scheduler's tick runs the trigger at now. Never for a disabled
// trigger or one that runs at launch.
bool isDue(const Trigger& trigger, Date now);

}  // namespace kv::Schedule
