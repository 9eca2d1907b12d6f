/*
 * Lists the palette under the names the style sheet uses and makes helper colours that differ only
 * in hue.
 */
#include "ui/theme/theme.h"

namespace kv::Theme {

std::span<const Entry> palette() {
    // Static, because the returned span only points at these entries.
    static constexpr Entry entries[] = {
        {"night", night}, {"sarvel", sarvel}, {"bark", bark},   {"barkHover", barkHover}, {"thorn", thorn},
        {"noxel", noxel}, {"noxelLight", noxelLight}, {"juice", juice}, {"leaf", leaf},   {"rose", rose},
        {"text", text},   {"muted", muted},   {"faint", faint},
    };
    return entries;
}

Rgba helperColour(double hue) { return Rgba::hsb(hue, 0.62, 0.88); }

}  // namespace kv::Theme
