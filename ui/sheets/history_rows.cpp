/*
 * Filters the history and derives the texts of a row from an entry. shown() keeps the order it is
 * given and returns pointers into the caller's vector, valid only until that vector changes.
 */
#include "ui/sheets/history_rows.h"

#include "base/address_forms.h"
#include "base/host_forms.h"
#include "base/text.h"
#include "base/url.h"

namespace kv::HistoryRows {

std::vector<const HistoryEntry*> shown(const std::vector<HistoryEntry>& history, std::string_view query) {
    const std::string q = lowercased(query);
    std::vector<const HistoryEntry*> out;
    for (const auto& e : history) {
        // The limit counts matches, not entries looked at, so a rare word is still found far down.
        if (out.size() == limit) break;
        if (q.empty() || lowercased(e.title).find(q) != std::string::npos ||
            lowercased(e.url).find(q) != std::string::npos || lowercased(addressLine(e)).find(q) != std::string::npos)
            out.push_back(&e);
    }
    return out;
}

std::string monogramText(const HistoryEntry& entry) {
    auto parts = parseUrl(entry.url);
    if (!parts || parts->host.empty()) return entry.title;
    std::string host = shownHost(parts->host);
    for (auto at = host.find("www."); at != std::string::npos; at = host.find("www.", at)) host.erase(at, 4);
    return host;
}

std::string titleLine(const HistoryEntry& entry) { return entry.title.empty() ? addressLine(entry) : entry.title; }

std::string addressLine(const HistoryEntry& entry) { return readableAddress(entry.url); }

}  // namespace kv::HistoryRows
