/*
 * Builds the palette's list by pairing each title and symbol with a closure over the window's
 * models. Nothing runs while the list is built; an action does its work only when called.
 */
#include "ui/palette/palette_commands.h"

namespace kv {

std::vector<PaletteCommand> paletteCommands(const WindowModels& m) {
    using namespace WindowActions;
    // The closures capture the browser and store themselves, not these local names, so they stay
    // valid after the return but only as long as both models live.
    Browser& b = m.browser;
    Store& s = m.store;
    // The summary command captures a copy of m, because the caller's struct may be gone by the
    // time it is chosen.
    return {
        {"Neuer Tab", "plus", [&b] { openBlankTab(b, false); }},
        {"Neuer privater Tab", "theatermasks", [&b] { openBlankTab(b, true); }},
        {"Helfer & Auslöser bearbeiten", "person.2.crop.square.stack", [&b] { showSheet(b, Browser::Sheet::helpers); }},
        {"Verlauf anzeigen", "clock.arrow.circlepath", [&b] { showSheet(b, Browser::Sheet::history); }},
        {"Passwörter", "key", [&b] { showSheet(b, Browser::Sheet::passwords); }},
        {"Einstellungen", "gearshape", [&b] { showSheet(b, Browser::Sheet::settings); }},
        {"Helfer-Leiste ein/aus", "sidebar.right", [&s] { toggleAIPanel(s); }},
        {"Seite zusammenfassen", "doc.text.magnifyingglass", [m] { askPanel(m, summaryRequest, true); }},
        {"Lesezeichen setzen/entfernen", "star", [&b, &s] { toggleBookmarkOfSelected(b, s); }},
        {"Tab anheften/lösen", "pin", [&b] { togglePinOfSelected(b); }},
        {"Hintergrund-Tabs schlafen legen", "moon.zzz", [&b] { sleepBackgroundTabs(b); }},
        {"Werbeblocker ein/aus", "shield.lefthalf.filled", [&b, &s] { toggleAdblock(b, s); }},
        {"Auf der Seite suchen", "text.magnifyingglass", [&b] { b.showFind.set(true); }},
    };
}

}  // namespace kv
