// The window's fixed dark palette and the colour of a helper.
#pragma once

#include <span>
#include <string_view>

#include "ui/theme/colour.h"

namespace kv::Theme {

inline constexpr Rgba night = Rgba::bytes(18, 10, 23);        // window and page area
inline constexpr Rgba sarvel = Rgba::bytes(28, 16, 35);       // sidebar, toolbar, panel, bars, sheets
inline constexpr Rgba bark = Rgba::bytes(39, 23, 49);         // hover fill, raised surfaces
inline constexpr Rgba barkHover = Rgba::bytes(51, 32, 63);    // pressed fill
inline constexpr Rgba thorn = Rgba{1, 1, 1, 0.07};            // dividers and hairlines
inline constexpr Rgba noxel = Rgba::bytes(124, 58, 237);      // accent, progress
inline constexpr Rgba noxelLight = Rgba::bytes(167, 139, 250);  // symbols, links
inline constexpr Rgba juice = Rgba::bytes(192, 38, 211);      // progress and its glow
inline constexpr Rgba leaf = Rgba::bytes(127, 176, 105);      // the logo's leaves, success
inline constexpr Rgba rose = Rgba::bytes(224, 86, 122);       // failures
inline constexpr Rgba text = Rgba::bytes(237, 230, 242);      // default text
inline constexpr Rgba muted = Rgba::bytes(156, 141, 168);     // secondary text
inline constexpr Rgba faint = Rgba::bytes(107, 92, 120);      // tertiary text, section headings

struct Entry {
    std::string_view name;
    Rgba colour;
};
// Every colour of the palette by name, for the style sheet.
std::span<const Entry> palette();

// A helper's colour: its hue at saturation 0.62 and brightness 0.88.
Rgba helperColour(double hue);

}  // namespace kv::Theme
