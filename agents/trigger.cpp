/*
 * Converts triggers to and from JSON, words a schedule for display and creates new triggers. A
 * schedule is stored as an object whose single key names its kind, and reading it back demands
 * exactly one of the three known keys.
 */
#include "agents/trigger.h"

#include <cstdio>

namespace kv {

std::string Trigger::Schedule::label() const {
    char buf[64];
    if (const auto* d = asDaily()) {
        std::snprintf(buf, sizeof buf, "täglich %02lld:%02lld", (long long)d->hour, (long long)d->minute);
        return buf;
    }
    if (const auto* e = asEvery()) {
        // Whole hours are shown as hours: 120 gives "alle 2 h", while 90 gives "alle 90 min".
        if (e->minutes % 60 == 0) return "alle " + std::to_string(e->minutes / 60) + " h";
        return "alle " + std::to_string(e->minutes) + " min";
    }
    return "beim Start";
}

Trigger::Schedule Trigger::Schedule::fromJson(const Json& j) {
    requireObject(j);
    int keys = int(j.contains("daily")) + int(j.contains("every")) + int(j.contains("onLaunch"));
    // None of the known keys or two of them is an error; unknown keys beside one known key are not
    // counted.
    if (keys != 1) throw DecodeError("Invalid number of keys found, expected one.");
    if (j.contains("daily")) {
        const Json& v = requireObject(j["daily"]);
        return daily(required<std::int64_t>(v, "hour"), required<std::int64_t>(v, "minute"));
    }
    if (j.contains("every")) return every(required<std::int64_t>(requireObject(j["every"]), "minutes"));
    requireObject(j["onLaunch"]);
    return onLaunch();
}

Json Trigger::Schedule::toJson() const {
    if (const auto* d = asDaily()) return Json{{"daily", Json{{"hour", d->hour}, {"minute", d->minute}}}};
    if (const auto* e = asEvery()) return Json{{"every", Json{{"minutes", e->minutes}}}};
    return Json{{"onLaunch", Json::object()}};
}

Trigger Trigger::created(Uuid helperID, std::string title, std::string prompt, Schedule schedule) {
    Trigger t;
    t.helperID = helperID;
    t.title = std::move(title);
    t.prompt = std::move(prompt);
    t.schedule = std::move(schedule);
    t.enabled = true;
    // Counts the creation as a run. Without a lastRun, isDue would start from the distant past,
    // and a new interval trigger would fire at the next tick. A daily 09:00 trigger created at
    // 10:00 first runs the next day.
    t.lastRun = Date::now();
    return t;
}

Trigger Trigger::fromJson(const Json& j) {
    Trigger t;
    t.id = required<Uuid>(j, "id");
    t.helperID = required<Uuid>(j, "helperID");
    t.title = required<std::string>(j, "title");
    t.prompt = required<std::string>(j, "prompt");
    t.schedule = required<Schedule>(j, "schedule");
    t.enabled = required<bool>(j, "enabled");
    t.lastRun = optional<Date>(j, "lastRun");
    return t;
}

Json Trigger::toJson() const {
    Json j = Json::object();
    put(j, "id", id);
    put(j, "helperID", helperID);
    put(j, "title", title);
    put(j, "prompt", prompt);
    put(j, "schedule", schedule);
    put(j, "enabled", enabled);
    putOptional(j, "lastRun", lastRun);
    return j;
}

}  // namespace kv
