// What the downloads popover lists and how a row looks in each state.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/downloads.h"

namespace kv::DownloadRows {

constexpr std::size_t limit = 12;

enum class State { running, done, failed };

// The newest twelve items.
std::span<const DownloadItem> shown(const std::vector<DownloadItem>& items);
// Failed wins over done.
State state(const DownloadItem& item);
// "Aufräumen" works when any item of the whole list has ended, shown or not.
bool canClear(const std::vector<DownloadItem>& items);
// The reveal button: a finished item whose file is known.
bool canReveal(const DownloadItem& item);

}  // namespace kv::DownloadRows
