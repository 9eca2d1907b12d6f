// Which visits the history sheet lists, and the texts of a row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

namespace kv::HistoryRows {

constexpr std::size_t limit = 400;

// The entries whose title or address holds the search (case ignored, as
// typed, not trimmed), the address as stored or as it reads, newest first,
// at most the first 400 of them.
std::vector<const HistoryEntry*> shown(const std::vector<HistoryEntry>& history, std::string_view query);

// The monogram's text: the address's host as shown, without any "www.",
// else the title.
std::string monogramText(const HistoryEntry& entry);
// The first line: the title, or the address when there is none.
std::string titleLine(const HistoryEntry& entry);
// The second line: the address as it reads (the entry keeps it as visited).
std::string addressLine(const HistoryEntry& entry);

}  // namespace kv::HistoryRows
