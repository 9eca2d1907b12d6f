/*
 * Keeps connections under rising numbers in an ordered map, so the first entry is the oldest; weak
 * pointers leave their lifetime to others.
 */
#include "mcp/unproven_connections.h"

namespace kv {

std::uint64_t UnprovenConnections::add(std::weak_ptr<HttpConnection> connection, IoLoop& loop) {
    std::lock_guard lock(mutex_);
    const auto number = next_++;
    entries_.emplace(number, Entry{std::move(connection), &loop});
    return number;
}

void UnprovenConnections::remove(std::uint64_t number) {
    if (number == kNone) return;
    std::lock_guard lock(mutex_);
    entries_.erase(number);
}

std::optional<UnprovenConnections::Entry> UnprovenConnections::takeOldest() {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    Entry entry = std::move(entries_.begin()->second);
    // Found and erased under one lock, so two callers never get the same entry; a later remove()
    // with its number finds nothing.
    entries_.erase(entries_.begin());
    return entry;
}

std::size_t UnprovenConnections::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace kv
