/*
 * Builds the JSON list that tells the model which browser tools there are and which arguments each
 * takes. Small helpers make the schema pieces, build() puts them together into one entry per tool,
 * and definitions() keeps the finished list and hands out the same one on every call. The list
 * only describes: the code that runs a tool is found by name in the routes of tool_dispatch.cpp,
 * so a name has to be spelled the same in both places.
 */
#include "tools/tool_catalogue.h"

#include <string>
#include <utility>
#include <vector>

namespace kv::Tools {
namespace {

using Properties = std::vector<std::pair<std::string, Json>>;

// Makes one catalogue entry. The names in required should also be keys of properties; nothing here
// compares the two. An empty required list still appears in the schema, as an empty array.
Json tool(const char* name, const char* description, const Properties& properties,
          std::vector<std::string> required) {
    // Starts as an object, not as a default Json, which is null: tabs_list and trigger_list have
    // no properties and would otherwise get null where a schema needs an object.
    Json props = Json::object();
    for (const auto& [key, schema] : properties) props[key] = schema;
    return Json{{"name", name},
                {"description", description},
                {"inputSchema", {{"type", "object"}, {"properties", props}, {"required", required}}}};
}

// The double braces matter: a list of pairs that each begin with a string becomes an object, while
// Json{"type", type} would be an array of two strings.
Json typed(const char* type) { return Json{{"type", type}}; }
// For properties whose key alone does not tell the unit, the format or the default; the text goes
// to the model with the schema.
Json described(const char* type, const char* description) {
    return Json{{"type", type}, {"description", description}};
}
// A string limited to fixed values: oneOf({"list", "add"}) gives {"type": "string", "enum":
// ["list", "add"]}. Going through a vector makes the values an array whatever their number.
Json oneOf(std::vector<std::string> values) { return Json{{"type", "string"}, {"enum", values}}; }

// The pieces declared first are copied into each tool that uses them, so a changed wording here
// reaches all of those tools at once.
Json build() {
    // The wording follows chooseTab() in targeting.cpp: an empty or absent value falls back to the
    // conversation's current tab and then, unless it runs in the background, to the selected one.
    // A value that matches no tab is an error, not a fallback.
    const Json tab = described("string", "Tab-Kennung aus tabs_list; leer = dein aktueller Tab");
    const Json element = described("integer", "Elementnummer [n] aus look/read_page");
    // Positions count in pixels of the look image, which is scaled to at most 1280 wide, not in
    // CSS pixels. With a viewport 2560 wide shown at 1280, x = 640 in the image lies at 1280 in
    // the page.
    const Json x = described("number", "x im letzten look-Bild (Pixel), statt element");
    const Json y = described("number", "y im letzten look-Bild (Pixel), statt element");
    // The default named here has to agree with lookFlag(), which takes a missing value as true; so
    // does a value of another type, such as the string "false".
    const Json look = described("boolean", "danach ein Bild der Seite zurückgeben (Standard: true)");
    const Json string = typed("string");
    const Json integer = typed("integer");
    const Json number = typed("number");
    const Json boolean = typed("boolean");
    // One entry of fill_form's array, for example {"element": 7, "text": "Berlin"}. The list under
    // required stays an array because its items are plain strings; one more pair of braces would
    // turn it into an object with the key "element".
    const Json formField = {{"type", "object"},
                            {"properties", {{"element", element}, {"text", string}}},
                            {"required", {"element", "text"}}};

    // To add a tool, add its entry here and a route of the same name; without the route, run()
    // answers that the tool is unknown. click, hover and drag require nothing because a target may
    // be given as an element or as x and y, and a plain required list cannot express that choice.
    // run() does not compare arguments with these schemas, so a tool's code still has to deal with
    // a required value that is missing or of the wrong type.
    return Json::array({
        tool("look",
             "Sieh dir die Seite an: Bildschirmfoto des sichtbaren Bereichs, jedes bedienbare Element mit "
             "grüner Nummer [n] markiert, dazu die Liste der Elemente im Bild. Das ist deine Hauptart, "
             "Seiten wahrzunehmen.",
             {{"tab", tab}}, {}),
        tool("read_page",
             "Liest Text und alle nummerierten Elemente der ganzen Seite (auch außerhalb des Bildes) – für "
             "lange Texte und Artikel.",
             {{"tab", tab}, {"max_chars", described("integer", "Textlänge, Standard 12000")}, {"only_elements", boolean}},
             {}),
        tool("tabs_list", "Listet alle offenen Tabs mit Kennung, Titel und Adresse.", {}, {}),
        tool("tab_open",
             "Öffnet eine Adresse (oder Suchbegriffe) in einem neuen Tab, wartet aufs Laden und zeigt ein Bild.",
             {{"url", string}, {"look", look}}, {"url"}),
        tool("tab_switch", "Wechselt zu einem Tab.", {{"tab", tab}}, {"tab"}),
        tool("tab_close", "Schließt einen Tab (nur deine eigenen oder auf Wunsch des Nutzers).", {{"tab", tab}},
             {"tab"}),
        tool("navigate", "Lädt eine Adresse oder Suchbegriffe im aktuellen Tab.",
             {{"url", string}, {"tab", tab}, {"look", look}}, {"url"}),
        tool("history", "Zurück, vorwärts oder neu laden.",
             {{"action", oneOf({"back", "forward", "reload"})}, {"tab", tab}, {"look", look}}, {"action"}),
        tool("click", "Echter Mausklick auf ein Element oder eine Bildstelle (Zeiger fährt sichtbar hin).",
             {{"element", element},
              {"x", x},
              {"y", y},
              {"double", boolean},
              {"modifiers", described("string", "z. B. cmd (neuer Hintergrund-Tab), shift")},
              {"tab", tab},
              {"look", look}},
             {}),
        tool("hover", "Bewegt den Zeiger über ein Element (Menüs aufklappen, Tooltips).",
             {{"element", element}, {"x", x}, {"y", y}, {"tab", tab}, {"look", look}}, {}),
        tool("drag",
             "Zieht mit gedrückter Maus von einem Element/Punkt zu einem anderen (Schieberegler, Sortieren, "
             "Karten).",
             {{"from_element", element},
              {"from_x", x},
              {"from_y", y},
              {"to_element", element},
              {"to_x", x},
              {"to_y", y},
              {"tab", tab},
              {"look", look}},
             {}),
        tool("type",
             "Klickt das Feld an und tippt echten Text Zeichen für Zeichen. Ohne element: tippt ins fokussierte "
             "Feld. clear=true (Standard) ersetzt vorhandenen Text, submit=true drückt danach Enter.",
             {{"element", element}, {"text", string}, {"clear", boolean}, {"submit", boolean}, {"tab", tab}, {"look", look}},
             {"text"}),
        tool("fill_form",
             "Füllt mehrere Felder nacheinander aus (echtes Tippen). Absenden nur über submit_element und nur "
             "nach OK des Nutzers, wenn persönliche Daten drinstehen.",
             {{"fields", {{"type", "array"}, {"items", formField}}}, {"submit_element", element}, {"tab", tab}},
             {"fields"}),
        tool("select_option", "Wählt in einer Auswahlliste (<select>) eine Option nach Wert oder sichtbarem Text.",
             {{"element", element}, {"value", string}, {"tab", tab}}, {"element", "value"}),
        tool("press_key",
             "Drückt eine echte Taste oder ein Kürzel: Enter, Escape, Tab, Backspace, ArrowDown, PageDown, "
             "Space, cmd+a, shift+tab …",
             {{"key", string}, {"tab", tab}, {"look", look}}, {"key"}),
        tool("scroll", "Scrollt mit dem echten Scrollrad (down, up, top, bottom) oder bis zu einem Element.",
             {{"direction", oneOf({"down", "up", "top", "bottom"})},
              {"amount", described("number", "Pixel, Standard ≈ eine Bildschirmhöhe")},
              {"element", element},
              {"tab", tab},
              {"look", look}},
             {}),
        tool("find_text", "Sucht sichtbaren Text auf der Seite, scrollt hin und markiert ihn.",
             {{"text", string}, {"tab", tab}, {"look", look}}, {"text"}),
        tool("wait", "Wartet einige Sekunden (max. 10).", {{"seconds", number}}, {"seconds"}),
        tool("wait_for", "Wartet, bis ein Text auf der Seite erscheint (max. 20 s).",
             {{"text", string}, {"timeout", number}, {"tab", tab}}, {"text"}),
        tool("get_links", "Alle Links der Seite als Liste (optional gefiltert).", {{"filter", string}, {"tab", tab}},
             {}),
        tool("get_tables", "Alle Tabellen der Seite als Markdown.", {{"tab", tab}}, {}),
        tool("save_pdf", "Speichert die ganze Seite als PDF in den Downloads-Ordner des Nutzers.", {{"tab", tab}}, {}),
        tool("history_search", "Durchsucht den Browser-Verlauf.", {{"query", string}}, {"query"}),
        tool("bookmarks", "Lesezeichen anzeigen oder die aktuelle Seite als Lesezeichen speichern.",
             {{"action", oneOf({"list", "add"})}, {"tab", tab}}, {"action"}),
        tool("clipboard", "Legt Text in die Zwischenablage (z. B. eine fertige Zusammenfassung).", {{"text", string}},
             {"text"}),
        tool("passwords_list",
             "Zeigt gespeicherte Zugänge (Seite + Benutzername, nie Passwörter) – für die aktuelle Seite oder "
             "eine Domain.",
             {{"domain", string}, {"tab", tab}}, {}),
        tool("login_fill",
             "Meldet dich auf der aktuellen Seite an: tippt Benutzername und gespeichertes Passwort echt in die "
             "Felder. Du siehst das Passwort nie.",
             {{"username", described("string", "welcher Zugang, wenn es mehrere gibt")}, {"submit", boolean}, {"tab", tab}},
             {}),
        tool("password_create",
             "Erzeugt ein starkes Passwort für ein neues Konto und speichert es (Domain = aktuelle Seite). "
             "Danach mit password_fill eintragen.",
             {{"username", string}, {"domain", string}, {"length", integer}, {"tab", tab}}, {"username"}),
        tool("password_fill",
             "Tippt das gespeicherte Passwort eines Zugangs in ein Feld (z. B. Passwort + Bestätigung bei der "
             "Registrierung).",
             {{"element", element}, {"username", string}, {"domain", string}, {"tab", tab}}, {"element"}),
        tool("password_save", "Speichert einen Zugang, dessen Passwort du kennst (z. B. vom Nutzer genannt).",
             {{"username", string}, {"password", string}, {"domain", string}, {"tab", tab}}, {"username", "password"}),
        tool("run_js",
             "Führt JavaScript in der Seite aus (Funktionsrumpf mit return, await erlaubt) und gibt das Ergebnis "
             "zurück. Für Daten, die anders nicht greifbar sind.",
             {{"code", string}, {"tab", tab}}, {"code"}),
        tool("download", "Lädt eine Datei in den Downloads-Ordner des Nutzers und wartet, bis sie da ist.",
             {{"url", string}, {"tab", tab}}, {"url"}),
        tool("upload_file",
             "Lädt eine Datei vom Rechner des Nutzers über ein Datei-Feld/-Knopf der Seite hoch (klickt das Element "
             "und wählt die Datei).",
             {{"element", element}, {"path", string}, {"tab", tab}}, {"element", "path"}),
        tool("delegate",
             "Gibt eine Teilaufgabe an einen anderen Helfer ab und wartet auf sein Ergebnis (er arbeitet parallel "
             "in eigenen Tabs).",
             {{"helper", string}, {"task", string}}, {"helper", "task"}),
        tool("trigger_create",
             "Richtet einen Auslöser ein: dieser oder ein anderer Helfer erledigt einen Auftrag täglich zu einer "
             "Uhrzeit oder alle N Minuten.",
             {{"title", string},
              {"prompt", string},
              {"daily", described("string", "HH:MM")},
              {"every_minutes", integer},
              {"helper", string}},
             {"title", "prompt"}),
        tool("trigger_list", "Listet alle Auslöser.", {}, {}),
        tool("remember", "Merkt sich dauerhaft eine Tatsache oder Vorliebe des Nutzers (Gedächtnis dieses Helfers).",
             {{"text", string}}, {"text"}),
        tool("notify", "Desktop-Mitteilung an den Nutzer.", {{"text", string}}, {"text"}),
    });
}

}  // namespace

// The reference stays valid until the program ends and the list is shared by all callers, so one
// that needs a changed version has to copy it first.
const Json& definitions() {
    // Set with = and not with braces, which can wrap a Json value in an array of one element. The
    // language makes sure that only one thread builds the list while others wait.
    static const Json list = build();
    return list;
}

}  // namespace kv::Tools
