// The system prompt of a helper's CLI child: its persona, how it works, the
// other helpers, the time, its skills, the cluster, its notes and, for runs
// nobody watches, the automatic-run section.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "agents/helper.h"

namespace kv::SystemPrompt {

// A moment of the local calendar.
struct LocalTime {
    int year = 2001, month = 1, day = 1;  // month 1–12
    int weekday = 1;                      // 1 = Monday … 7 = Sunday
    int hour = 0, minute = 0;
};
LocalTime now();

// "Dienstag, 5. Mai 2026, 09:07": German names from a table of our own, so no
// installed locale is needed.
std::string germanDateTime(const LocalTime& t);

struct Inputs {
    std::string userName;
    std::vector<Helper> helpers;  // all helpers of the hub, in its order
    std::optional<std::string> origin;
    LocalTime time;
    bool vaskAvailable = false;
};

std::string build(const Helper& helper, const Inputs& in);

}  // namespace kv::SystemPrompt
