// The trigger list's form and row texts: the schedule kinds and intervals the
// form offers, and the trigger it makes from what was typed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "agents/trigger.h"
#include "base/uuid.h"
#include "ui/sheets/choice.h"

namespace kv {

struct TriggerForm {
    enum Kind { daily = 0, interval = 1, atStart = 2 };

    std::string title;
    std::string prompt;
    int kind = daily;
    int hour = 8;
    int minute = 0;
    std::int64_t intervalMinutes = 60;

    static std::span<const Choice<int>> kinds();
    static std::span<const std::int64_t> intervals();
    // "15 Minuten", "2 Stunden"; whole hours from 60 on, without a singular.
    static std::string intervalLabel(std::int64_t minutes);

    // The trigger the form describes, made at this moment, and the name and
    // order fields emptied; the schedule choice stays for the next one. None,
    // and nothing emptied, when the order is only blanks and tabs.
    std::optional<Trigger> take(const Uuid& helperID);
};

namespace TriggerRows {
// The schedule and the order: "täglich 07:30 · Fasse … zusammen".
std::string detailLine(const Trigger& trigger);
// "zuletzt " and the time of the last run; empty when it never ran.
std::string lastRunLine(const Trigger& trigger);
}  // namespace TriggerRows

}  // namespace kv
