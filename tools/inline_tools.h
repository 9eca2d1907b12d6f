// The tools the dispatcher carries out itself, without an existing page.
// Internal to the dispatcher.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/date.h"
#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv::Tools::Inline {

Task<Json> tabsList(Call call);
Task<Json> historySearch(Call call);
Task<Json> bookmarksList(Call call);
Task<Json> clipboard(Call call);
Task<Json> passwordsList(Call call, std::string domain);
Task<Json> delegate(Call call);
Task<Json> triggerCreate(Call call);
Task<Json> triggerList(Call call);
Task<Json> remember(Call call);
Task<Json> notify(Call call);

// "d. MMM y, HH:mm" and its like in the user's locale ("15. Dez. 2026, 09:30"
// in German); German when the environment names no locale.
std::string visitTime(Date date);

// A "daily" argument ("HH:MM"): split at ":" with empty pieces dropped, it
// must give two decimal integers. Nothing when it does not.
std::optional<std::pair<std::int64_t, std::int64_t>> dailyTime(const std::string& text);

}  // namespace kv::Tools::Inline
