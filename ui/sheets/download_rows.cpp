/*
 * Derives a row's state and buttons from a download item, keeping no state of its own.
 */
#include "ui/sheets/download_rows.h"

#include <algorithm>

namespace kv::DownloadRows {

std::span<const DownloadItem> shown(const std::vector<DownloadItem>& items) {
    // The span points into items and is valid only until that vector changes; fewer than twelve
    // items give a shorter span.
    return std::span(items).first(std::min(items.size(), limit));
}

State state(const DownloadItem& item) {
    if (item.failed) return State::failed;
    if (item.done) return State::done;
    return State::running;
}

bool canClear(const std::vector<DownloadItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const DownloadItem& i) { return i.done || i.failed; });
}

bool canReveal(const DownloadItem& item) { return state(item) == State::done && item.file.has_value(); }

}  // namespace kv::DownloadRows
