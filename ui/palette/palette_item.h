// One row of the command palette, and what its icon shows.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/uuid.h"

namespace kv {

class BrowserTab;

// The theme colour a symbol icon is drawn in.
enum class IconTint { noxelLight, muted, faint };

struct PaletteIcon {
    enum class Kind { symbol, helperMark, tab, monogram };
    Kind kind = Kind::symbol;
    std::string symbol;                // symbol: its name
    IconTint tint = IconTint::muted;   // symbol
    double hue = 0;                    // helperMark: the helper's hue
    std::shared_ptr<BrowserTab> tab;   // tab
    std::string text;                  // monogram

    static PaletteIcon ofSymbol(std::string name, IconTint tint) {
        PaletteIcon i;
        i.symbol = std::move(name);
        i.tint = tint;
        return i;
    }
    static PaletteIcon ofHelper(double hue) {
        PaletteIcon i;
        i.kind = Kind::helperMark;
        i.hue = hue;
        return i;
    }
    static PaletteIcon ofTab(std::shared_ptr<BrowserTab> tab) {
        PaletteIcon i;
        i.kind = Kind::tab;
        i.tab = std::move(tab);
        return i;
    }
    static PaletteIcon ofMonogram(std::string text) {
        PaletteIcon i;
        i.kind = Kind::monogram;
        i.text = std::move(text);
        return i;
    }
};

struct PaletteItem {
    Uuid id = Uuid::random();  // fresh at every computation of the list
    PaletteIcon icon;
    std::string title;
    std::string subtitle;  // empty: no second line
    std::function<void()> action;
};

}  // namespace kv
