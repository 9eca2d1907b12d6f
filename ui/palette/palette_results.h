// The rows of the command palette for a query, the row that Return runs, and
// how the arrow keys move the selection.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ui/palette/palette_item.h"
#include "ui/window_actions.h"

namespace kv::Palette {

inline constexpr std::size_t rowLimit = 40;
inline constexpr std::size_t historyLimit = 12;

// The rows for the typed text: in helper mode ("?" first) one row per
// helper; otherwise open-or-search and ask (for a query), the commands, the
// tabs, the bookmarks and (for a query) the history, cut to 40 rows.
std::vector<PaletteItem> results(const std::string& query, const WindowModels& models);

// Runs the row at index: the palette is closed first, then the action runs.
// An index outside the list does nothing and leaves the palette open.
void run(const std::vector<PaletteItem>& items, long index, Browser& browser);

// The selection after an arrow key, for a list of count rows.
long indexAfterDown(long index, std::size_t count);
long indexAfterUp(long index);

}  // namespace kv::Palette
