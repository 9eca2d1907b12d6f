/*
 * Holds the table of the main menu and works out from it which key fires which action.
 * accelerators() gives an action at most one main key, the one the menu shows;
 * furtherAccelerators() adds the remaining keys that are still free. Both walk the table from top
 * to bottom and compare keys in the form canonicalAccelerator() gives them, so the earlier entry
 * keeps a contested key. keyText() turns an accelerator into the German words shown to the user.
 */
#include "ui/menu_model.h"

#include <cctype>
#include <set>

namespace kv {
namespace {

using M = MenuKey;

// fallback replaces the key when an earlier item holds it already; alsoKeys work in addition and
// are not shown in the menu. With an empty key the default modifier has no effect.
MenuItemSpec item(std::string title, std::string action, std::string key, unsigned mods = M::command,
                  std::string fallback = "", std::vector<std::string> alsoKeys = {}) {
    return {std::move(title), std::move(action), {std::move(key), mods}, std::move(fallback), std::move(alsoKeys)};
}
// An item the menu shows with the key Linux users press for it.
MenuItemSpec desktopItem(std::string title, std::string action, std::string key, std::string desktopKey) {
    auto spec = item(std::move(title), std::move(action), std::move(key));
    // The key given first is not lost: furtherAccelerators() offers it as an additional one.
    spec.desktopKey = std::move(desktopKey);
    return spec;
}
MenuItemSpec separator() { return {}; }

// GTK's accelerator strings want key names, not characters, for these keys. Tab has two, since
// with Shift held the keyboard reports ISO_Left_Tab. Letters, digits and names such as F5 pass
// unchanged.
std::string keyName(const std::string& key, bool shift) {
    if (key == "\t") return shift ? "ISO_Left_Tab" : "Tab";
    if (key == " ") return "space";
    if (key == ",") return "comma";
    if (key == "[") return "bracketleft";
    if (key == "]") return "bracketright";
    if (key == "+") return "plus";
    if (key == "-") return "minus";
    return key;
}

// The order matters beyond the display: moving an item up lets it win a key that a later item also
// asks for.
std::vector<MenuSpec> build() {
    std::vector<MenuSpec> menus{
        {"Kalvorine",
         {
             item("Über Kalvorine", "about", ""),
             separator(),
             item("Einstellungen …", "settings", ","),
             item("Helfer & Auslöser …", "helpers", "h", M::command | M::shift),
             item("Passwörter …", "passwords", "p", M::command | M::option),
             separator(),
             // No key: without a dock, a hidden window comes back only by
             // starting the program again. Strg+H shows the history.
             item("Kalvorine ausblenden", "hide", ""),
             item("Kalvorine beenden", "quit", "q"),
         }},
        {"Ablage",
         {
             item("Neuer Tab", "new-tab", "t"),
             item("Neuer privater Tab", "new-private-tab", "n", M::command | M::shift),
             item("Adresse öffnen", "open-address", "l"),
             item("Befehlspalette", "palette", "k"),
             separator(),
             item("Tab schließen", "close-tab", "w"),
             item("Fenster schließen", "close-window", "w", M::command | M::shift),
         }},
        {"Bearbeiten",
         {
             item("Widerrufen", "undo", "z"),
             item("Wiederholen", "redo", "z", M::command | M::shift),
             separator(),
             item("Ausschneiden", "cut", "x"),
             item("Kopieren", "copy", "c"),
             item("Einsetzen", "paste", "v"),
             item("Alles auswählen", "select-all", "a"),
             separator(),
             item("Auf der Seite suchen", "find", "f"),
             item("Weitersuchen", "find-next", "g"),
             item("Rückwärts suchen", "find-previous", "g", M::command | M::shift),
         }},
        {"Darstellung",
         {
             item("Neu laden", "reload", "r", M::command, "", {"F5"}),
             item("Neu laden ohne Cache", "reload-bypass-cache", "r", M::command | M::shift, "", {"<Shift>F5"}),
             item("Helfer-Leiste", "toggle-panel", "j"),
             item("Seite fragen", "ask-page", "e"),
             item("Gesprächsmodus an/aus", "voice", " ", M::command | M::shift),
             separator(),
             // The + of an English keyboard is Shift+=, and the keypad has
             // its own + and −: Linux browsers zoom with them all.
             item("Vergrößern", "zoom-in", "+", M::command, "", {"<Primary>equal", "<Primary>KP_Add"}),
             item("Verkleinern", "zoom-out", "-", M::command, "", {"<Primary>KP_Subtract"}),
             item("Originalgröße", "zoom-reset", "0"),
             separator(),
             item("Vollbild", "fullscreen", "f", M::command | M::control, "F11"),
         }},
        {"Verlauf",
         {
             desktopItem("Zurück", "back", "[", "<Alt>Left"),
             desktopItem("Vorwärts", "forward", "]", "<Alt>Right"),
             desktopItem("Verlauf", "history", "y", "<Primary>h"),
             item("Lesezeichen setzen", "bookmark", "d"),
         }},
        {"Tabs",
         {
             item("Nächster Tab", "next-tab", "\t", M::control, "", {"<Primary>Page_Down"}),
             item("Vorheriger Tab", "previous-tab", "\t", M::control | M::shift, "", {"<Primary>Page_Up"}),
             item("Tab anheften", "pin-tab", "p", M::command | M::shift),
         }},
        {"Fenster",
         {
             item("Minimieren", "minimize", "m"),
         }},
    };
    // Index 5 is the "Tabs" menu; a menu inserted before it shifts the index.
    auto& tabs = menus[5].items;
    // Gives tab-1 to tab-9 the digits 1 to 9; 0 belongs to zoom-reset.
    for (int n = 1; n <= 9; ++n) tabs.push_back(item("Tab " + std::to_string(n), "tab-" + std::to_string(n), std::to_string(n)));
    return menus;
}

}  // namespace

std::string MenuKey::accelerator() const {
    // Without this test an item without a key would yield a bare "<Primary>".
    if (key.empty()) return "";
    std::string a;
    if (modifiers & command) a += "<Primary>";
    if (modifiers & control) a += "<Control>";
    if (modifiers & shift) a += "<Shift>";
    if (modifiers & option) a += "<Alt>";
    return a + keyName(key, modifiers & shift);
}

namespace MainMenu {

// Built once at the first call, so references into the table stay valid.
const std::vector<MenuSpec>& menus() {
    static const std::vector<MenuSpec> table = build();
    return table;
}

// Only for comparing, not for GTK. Primary and Control become the same C, and the order and
// repetition of modifiers vanish: "<Primary><Control>f" and "<Primary>f" both give "C-f", while
// "<Shift><Primary>w" gives "CS-w".
std::string canonicalAccelerator(const std::string& accelerator) {
    bool ctrl = false, shift = false, alt = false;
    std::string rest = accelerator;
    for (;;) {
        if (rest.starts_with("<Primary>")) rest.erase(0, 9), ctrl = true;
        else if (rest.starts_with("<Control>")) rest.erase(0, 9), ctrl = true;
        else if (rest.starts_with("<Shift>")) rest.erase(0, 7), shift = true;
        else if (rest.starts_with("<Alt>")) rest.erase(0, 5), alt = true;
        else break;
    }
    return std::string(ctrl ? "C" : "") + (shift ? "S" : "") + (alt ? "A" : "") + "-" + rest;
}

// "<Control><Shift>ISO_Left_Tab" becomes "Strg+Umschalt+Tab", and "<Primary>w" becomes "Strg+W".
// Names missing from the list, such as F11, are shown as they are.
std::string keyText(const std::string& accelerator) {
    bool ctrl = false, shift = false, alt = false;
    std::string rest = accelerator;
    for (;;) {
        // Both prefixes are nine characters long, so one erase serves either.
        if (rest.starts_with("<Primary>") || rest.starts_with("<Control>")) rest.erase(0, 9), ctrl = true;
        else if (rest.starts_with("<Shift>")) rest.erase(0, 7), shift = true;
        else if (rest.starts_with("<Alt>")) rest.erase(0, 5), alt = true;
        else break;
    }
    static const std::map<std::string, std::string> names{
        {"comma", ","},     {"bracketleft", "["}, {"bracketright", "]"}, {"plus", "+"},
        {"minus", "-"},     {"space", "Leertaste"}, {"Tab", "Tab"},      {"ISO_Left_Tab", "Tab"},
        {"Left", "←"},      {"Right", "→"},
    };
    std::string key = rest;
    if (auto it = names.find(rest); it != names.end()) key = it->second;
    else if (rest.size() == 1) key = std::string(1, char(std::toupper(static_cast<unsigned char>(rest[0]))));
    // The order of the window's other key texts ("Strg+Umschalt+Leertaste").
    return std::string(ctrl ? "Strg+" : "") + (shift ? "Umschalt+" : "") + (alt ? "Alt+" : "") + key;
}

std::string keyTextOf(const std::string& action) {
    // The map is made anew at each call and must stay in a local variable while the iterator is
    // used.
    auto accels = accelerators();
    auto it = accels.find(action);
    return it == accels.end() ? "" : keyText(it->second);
}

const std::vector<std::string>& browserKeys() {
    static const std::vector<std::string> keys{
        "<Primary>t",       "<Primary>w",         "<Primary>q", "<Primary>n",   "<Primary>l",
        "<Primary>k",       "<Primary>j",         "<Primary>h", "<Control>Tab", "<Control>ISO_Left_Tab",
        "<Primary>Page_Up", "<Primary>Page_Down", "F5",         "F11",          "<Alt>Left",
        "<Alt>Right",
    };
    return keys;
}

// All main keys are taken first, whatever their place in the table, so an additional key never
// displaces one. Of two equal additional keys the first item in the table gets it.
std::map<std::string, std::vector<std::string>> furtherAccelerators() {
    std::set<std::string> taken;
    for (const auto& [action, accel] : accelerators()) taken.insert(canonicalAccelerator(accel));
    std::map<std::string, std::vector<std::string>> result;
    for (const auto& menu : menus())
        for (const auto& it : menu.items) {
            std::vector<std::string> more = it.alsoKeys;
            // For "back" the main key is "<Alt>Left", so "<Primary>bracketleft" goes in front of
            // its further keys.
            if (!it.desktopKey.empty()) more.insert(more.begin(), it.key.accelerator());
            for (const auto& accel : more)
                if (taken.insert(canonicalAccelerator(accel)).second) result[it.action].push_back(accel);
        }
    return result;
}

// An action whose key and fallback are both taken, or that has no key, is missing from the result;
// callers must expect that.
std::map<std::string, std::string> accelerators() {
    std::map<std::string, std::string> result;
    std::set<std::string> taken;
    for (const auto& menu : menus()) {
        for (const auto& it : menu.items) {
            std::string accel = it.desktopKey.empty() ? it.key.accelerator() : it.desktopKey;
            // Skips separators and items without a key before the fallback is looked at.
            if (accel.empty()) continue;
            // "fullscreen" asks for "<Primary><Control>f", which is "C-f" like the key of "find"
            // further up, so it gets F11.
            if (taken.contains(canonicalAccelerator(accel))) accel = it.fallback;
            // The fallback has to be free as well; insert() checks that and reserves the key in
            // one step.
            if (accel.empty() || !taken.insert(canonicalAccelerator(accel)).second) continue;
            result[it.action] = accel;
        }
    }
    return result;
}

}  // namespace MainMenu
}  // namespace kv
