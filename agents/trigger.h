// Triggers ("Auslöser"): scheduled jobs of a helper, and their schedules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/date.h"
#include "base/json.h"
#include "base/uuid.h"

namespace kv {

struct Trigger {
    // When a trigger is due. Stored as a one-key object: {"daily":{"hour":7,
    // "minute":30}}, {"every":{"minutes":60}} or {"onLaunch":{}}.
    struct Schedule {
        struct Daily {
            std::int64_t hour;
            std::int64_t minute;
            bool operator==(const Daily&) const = default;
        };
        struct Every {
            std::int64_t minutes;
            bool operator==(const Every&) const = default;
        };
        struct OnLaunch {
            bool operator==(const OnLaunch&) const = default;
        };

        std::variant<Daily, Every, OnLaunch> value;

        static Schedule daily(std::int64_t hour, std::int64_t minute) { return {Daily{hour, minute}}; }
        static Schedule every(std::int64_t minutes) { return {Every{minutes}}; }
        static Schedule onLaunch() { return {OnLaunch{}}; }

        const Daily* asDaily() const { return std::get_if<Daily>(&value); }
        const Every* asEvery() const { return std::get_if<Every>(&value); }
        bool isOnLaunch() const { return std::holds_alternative<OnLaunch>(value); }

        // As the user sees it: "täglich 07:05", "alle 2 h", "alle 90 min", "beim Start".
        std::string label() const;

        static Schedule fromJson(const Json& j);
        Json toJson() const;
        bool operator==(const Schedule&) const = default;
    };

    Uuid id = Uuid::random();
    Uuid helperID;
    std::string title;   // also the origin of the runs it starts
    std::string prompt;  // sent to the helper on each run
    Schedule schedule;
    bool enabled = true;
    std::optional<Date> lastRun;

    // A trigger as its creators make it: enabled, with the moment of creation
    // as its last run, so that it first waits for its next due time.
    static Trigger created(Uuid helperID, std::string title, std::string prompt, Schedule schedule);

    // "id" to "enabled" are required; "lastRun" reads as unset when missing
    // or null and is written only when set.
    static Trigger fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const Trigger&) const = default;
};

}  // namespace kv
