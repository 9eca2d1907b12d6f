// The browser tool catalogue as "tools/list" sends it.
#include <gtest/gtest.h>

#include <set>

#include "tools/tool_catalogue.h"
#include "tools/vask/vask_tools.h"

namespace kv {
namespace {

// Searches the catalogue from the front, so the first of two equal names would win. The result is
// a reference, which is why a miss returns a static null value: a local one would be gone when the
// caller looks at it.
const Json& toolNamed(const std::string& name) {
    for (const auto& t : Tools::definitions())
        if (t["name"] == name) return t;
    static const Json none;
    return none;
}

// Returns a copy of the tool's parameter schemas, keyed by parameter name. The name must exist in
// the catalogue, because a miss gives a null value that has no inputSchema to look into.
Json props(const std::string& name) { return toolNamed(name)["inputSchema"]["properties"]; }

// Comparing whole vectors checks number, spelling and order at once: a tool added, dropped,
// doubled or moved fails here. The word-for-word test below pairs its rows with the catalogue by
// position, so a new tool needs the same place in both lists.
TEST(ToolCatalogue, HoldsTheThirtyEightToolsInOrder) {
    const std::vector<std::string> expected = {
        "look",          "read_page",      "tabs_list",     "tab_open",        "tab_switch",    "tab_close",
        "navigate",      "history",        "click",         "hover",           "drag",          "type",
        "fill_form",     "select_option",  "press_key",     "scroll",          "find_text",     "wait",
        "wait_for",      "get_links",      "get_tables",    "save_pdf",        "history_search", "bookmarks",
        "clipboard",     "passwords_list", "login_fill",    "password_create", "password_fill", "password_save",
        "run_js",        "download",       "upload_file",   "delegate",        "trigger_create", "trigger_list",
        "remember",      "notify"};
    std::vector<std::string> names;
    for (const auto& t : Tools::definitions()) names.push_back(t["name"]);
    EXPECT_EQ(names, expected);
}

// Checks the shape of the entries without regard to their texts, and gathers which tools accept
// "tab" and "look" for the counts after the loop.
TEST(ToolCatalogue, EverySchemaIsAnObjectWithPropertiesAndRequired) {
    int withoutRequired = 0;
    std::set<std::string> withTab, withLook;
    for (const auto& t : Tools::definitions()) {
        const auto& schema = t["inputSchema"];
        // An exact size also catches surplus keys. An entry has name, description and inputSchema;
        // a schema has type, properties and required.
        EXPECT_EQ(t.size(), 3u) << t["name"];
        EXPECT_EQ(schema.size(), 3u) << t["name"];
        EXPECT_EQ(schema["type"], "object");
        // These two stop the test on failure, because the loops below rely on an object and an
        // array.
        ASSERT_TRUE(schema["properties"].is_object()) << t["name"];
        ASSERT_TRUE(schema["required"].is_array()) << t["name"];
        // A required name without a matching property would demand an argument that the schema
        // does not describe.
        for (const auto& r : schema["required"]) EXPECT_TRUE(schema["properties"].contains(r)) << t["name"] << r;
        for (const auto& [key, p] : schema["properties"].items()) {
            // "object" is left out on purpose of this check: the one nested object, in fill_form,
            // sits under the "items" of an array and is not visited by this loop. A new parameter
            // type has to be added here.
            static const std::set<std::string> types = {"string", "integer", "number", "boolean", "array"};
            EXPECT_TRUE(types.contains(p["type"].get<std::string>())) << t["name"] << key;
        }
        // Tools without mandatory arguments still carry the key, as an empty array; leaving it out
        // would already have failed the checks above.
        if (schema["required"].empty()) ++withoutRequired;
        if (schema["properties"].contains("tab")) withTab.insert(t["name"]);
        if (schema["properties"].contains("look")) withLook.insert(t["name"]);
    }
    // Counts the tools that can be called with no arguments, such as look, click and scroll.
    // Making an argument mandatory or optional can shift this number.
    EXPECT_EQ(withoutRequired, 13);
    EXPECT_TRUE(props("tabs_list").empty());
    EXPECT_TRUE(props("trigger_list").empty());
    // These ten names and the count of 28 below belong together: 10 + 28 = 38, so the ten are
    // exactly the tools without a "tab" parameter. A new tool changes the count or needs a place
    // in this list.
    for (auto name : {"wait", "history_search", "clipboard", "delegate", "trigger_create", "trigger_list", "remember",
                      "notify", "tabs_list", "tab_open"})
        EXPECT_FALSE(withTab.contains(name)) << name;
    // The look tool has no "look" switch of its own, unlike navigate, where the switch asks for a
    // picture after the action.
    EXPECT_FALSE(withLook.contains("look"));
    EXPECT_EQ(withTab.size(), 28u);
}

// Spot checks on parts of the schemas. They compare against literal values or between two tools,
// so a failure names the one property that changed, where the full comparison below reports a
// whole entry.
TEST(ToolCatalogue, PropertyNamesAndSharedSchemas) {
    EXPECT_TRUE(props("click").contains("modifiers"));
    EXPECT_TRUE(props("read_page").contains("max_chars") && props("read_page").contains("only_elements"));
    EXPECT_TRUE(props("fill_form").contains("submit_element"));
    EXPECT_TRUE(props("scroll").contains("direction"));
    EXPECT_TRUE(props("trigger_create").contains("daily") && props("trigger_create").contains("every_minutes"));
    // A brace list of two plain strings becomes a JSON array. The double braces used further down,
    // with a key and a value in each inner pair, become an object.
    EXPECT_EQ(props("fill_form")["fields"]["items"]["required"], Json({"element", "text"}));
    EXPECT_EQ(props("history")["action"]["enum"], Json({"back", "forward", "reload"}));
    EXPECT_EQ(props("scroll")["direction"]["enum"], Json({"down", "up", "top", "bottom"}));
    EXPECT_EQ(props("bookmarks")["action"]["enum"], Json({"list", "add"}));
    EXPECT_EQ(toolNamed("password_save")["inputSchema"]["required"], Json({"username", "password"}));
    // The target of a drag is described by the same schema as the element of a click, so a change
    // to one has to reach the other.
    EXPECT_EQ(props("drag")["to_element"], props("click")["element"]);
    EXPECT_EQ(props("drag")["from_y"],
              Json({{"type", "number"}, {"description", "y im letzten look-Bild (Pixel), statt element"}}));
    EXPECT_EQ(props("navigate")["look"],
              Json({{"type", "boolean"}, {"description", "danach ein Bild der Seite zurückgeben (Standard: true)"}}));
    // Equality with a single-key object also proves that no description is attached.
    EXPECT_EQ(props("wait")["seconds"], Json({{"type", "number"}}));
    // Texts with characters beyond ASCII arrive intact.
    EXPECT_EQ(props("scroll")["amount"]["description"], "Pixel, Standard \u2248 eine Bildschirmhöhe");
    // The dash is written as an escape here and as the character itself in the table below. Both
    // must give the same bytes, so this check does not depend on how the source file is read.
    EXPECT_EQ(toolNamed("read_page")["description"],
              "Liest Text und alle nummerierten Elemente der ganzen Seite (auch außerhalb des Bildes) \u2013 für "
              "lange Texte und Artikel.");
    // The text ends in the single ellipsis character U+2026; three dots would not match.
    EXPECT_EQ(toolNamed("press_key")["description"],
              "Drückt eine echte Taste oder ein Kürzel: Enter, Escape, Tab, Backspace, ArrowDown, PageDown, Space, "
              "cmd+a, shift+tab \u2026");
}

// The catalogue word for word: names, descriptions and schemas are the model's
// whole knowledge of the tools, so a changed letter is a changed interface.
// Two texts name the user's computer and its notifications as a Linux
// desktop has them ("Rechner", "Desktop-Mitteilung").
TEST(ToolCatalogue, EveryToolWordForWord) {
    // Schemas shared by many rows are written once here, independently of the catalogue's own
    // definitions, so that a change there is noticed and not silently followed.
    const Json tab = {{"type", "string"}, {"description", "Tab-Kennung aus tabs_list; leer = dein aktueller Tab"}};
    const Json element = {{"type", "integer"}, {"description", "Elementnummer [n] aus look/read_page"}};
    // The drag row uses x and y for both its start and its end point, so from_x and to_x must
    // carry identical texts.
    const Json x = {{"type", "number"}, {"description", "x im letzten look-Bild (Pixel), statt element"}};
    const Json y = {{"type", "number"}, {"description", "y im letzten look-Bild (Pixel), statt element"}};
    const Json look = {{"type", "boolean"}, {"description", "danach ein Bild der Seite zurückgeben (Standard: true)"}};
    const Json string = {{"type", "string"}}, integer = {{"type", "integer"}}, number = {{"type", "number"}},
               boolean = {{"type", "boolean"}};
    // Takes the schema by value, so adding the text leaves the shared constant as it was. For
    // example, described(string, "HH:MM") gives an object with type "string" and that description,
    // while string itself still has no description.
    auto described = [](Json schema, const char* description) {
        schema["description"] = description;
        return schema;
    };
    // Builds the schema of a parameter limited to fixed words: oneOf({"list", "add"}) gives type
    // "string" with those two words as its enum, in the order given.
    auto oneOf = [](std::vector<std::string> values) { return Json{{"type", "string"}, {"enum", values}}; };
    // One expected tool. Properties must be a JSON object even when there are none, hence
    // Json::object() in the rows for tabs_list and trigger_list: empty braces would make a null
    // value. For required, empty braces are right, since an empty vector turns into an empty
    // array.
    struct Row {
        const char* name;
        const char* description;
        Json properties;
        std::vector<std::string> required;
    };
    // The rows must stand in catalogue order, because the loop below pairs them by index and not
    // by name. A row in the wrong place fails for itself and for the tool whose place it took.
    const Row rows[] = {
        {"look",
         "Sieh dir die Seite an: Bildschirmfoto des sichtbaren Bereichs, jedes bedienbare Element mit grüner Nummer "
         "[n] markiert, dazu die Liste der Elemente im Bild. Das ist deine Hauptart, Seiten wahrzunehmen.",
         {{"tab", tab}}, {}},
        {"read_page",
         "Liest Text und alle nummerierten Elemente der ganzen Seite (auch außerhalb des Bildes) – für lange Texte "
         "und Artikel.",
         {{"tab", tab}, {"max_chars", described(integer, "Textlänge, Standard 12000")}, {"only_elements", boolean}},
         {}},
        {"tabs_list", "Listet alle offenen Tabs mit Kennung, Titel und Adresse.", Json::object(), {}},
        {"tab_open", "Öffnet eine Adresse (oder Suchbegriffe) in einem neuen Tab, wartet aufs Laden und zeigt ein Bild.",
         {{"url", string}, {"look", look}}, {"url"}},
        {"tab_switch", "Wechselt zu einem Tab.", {{"tab", tab}}, {"tab"}},
        {"tab_close", "Schließt einen Tab (nur deine eigenen oder auf Wunsch des Nutzers).", {{"tab", tab}}, {"tab"}},
        {"navigate", "Lädt eine Adresse oder Suchbegriffe im aktuellen Tab.",
         {{"url", string}, {"tab", tab}, {"look", look}}, {"url"}},
        {"history", "Zurück, vorwärts oder neu laden.",
         {{"action", oneOf({"back", "forward", "reload"})}, {"tab", tab}, {"look", look}}, {"action"}},
        {"click", "Echter Mausklick auf ein Element oder eine Bildstelle (Zeiger fährt sichtbar hin).",
         {{"element", element}, {"x", x}, {"y", y}, {"double", boolean},
          {"modifiers", described(string, "z. B. cmd (neuer Hintergrund-Tab), shift")}, {"tab", tab}, {"look", look}},
         {}},
        {"hover", "Bewegt den Zeiger über ein Element (Menüs aufklappen, Tooltips).",
         {{"element", element}, {"x", x}, {"y", y}, {"tab", tab}, {"look", look}}, {}},
        {"drag",
         "Zieht mit gedrückter Maus von einem Element/Punkt zu einem anderen (Schieberegler, Sortieren, Karten).",
         {{"from_element", element}, {"from_x", x}, {"from_y", y}, {"to_element", element}, {"to_x", x}, {"to_y", y},
          {"tab", tab}, {"look", look}},
         {}},
        {"type",
         "Klickt das Feld an und tippt echten Text Zeichen für Zeichen. Ohne element: tippt ins fokussierte Feld. "
         "clear=true (Standard) ersetzt vorhandenen Text, submit=true drückt danach Enter.",
         {{"element", element}, {"text", string}, {"clear", boolean}, {"submit", boolean}, {"tab", tab},
          {"look", look}},
         {"text"}},
        {"fill_form",
         "Füllt mehrere Felder nacheinander aus (echtes Tippen). Absenden nur über submit_element und nur nach OK des "
         "Nutzers, wenn persönliche Daten drinstehen.",
         {{"fields",
           {{"type", "array"},
            {"items",
             {{"type", "object"},
              {"properties", {{"element", element}, {"text", string}}},
              {"required", {"element", "text"}}}}}},
          {"submit_element", element},
          {"tab", tab}},
         {"fields"}},
        {"select_option", "Wählt in einer Auswahlliste (<select>) eine Option nach Wert oder sichtbarem Text.",
         {{"element", element}, {"value", string}, {"tab", tab}}, {"element", "value"}},
        {"press_key",
         "Drückt eine echte Taste oder ein Kürzel: Enter, Escape, Tab, Backspace, ArrowDown, PageDown, Space, cmd+a, "
         "shift+tab …",
         {{"key", string}, {"tab", tab}, {"look", look}}, {"key"}},
        {"scroll", "Scrollt mit dem echten Scrollrad (down, up, top, bottom) oder bis zu einem Element.",
         {{"direction", oneOf({"down", "up", "top", "bottom"})},
          {"amount", described(number, "Pixel, Standard ≈ eine Bildschirmhöhe")},
          {"element", element},
          {"tab", tab},
          {"look", look}},
         {}},
        {"find_text", "Sucht sichtbaren Text auf der Seite, scrollt hin und markiert ihn.",
         {{"text", string}, {"tab", tab}, {"look", look}}, {"text"}},
        {"wait", "Wartet einige Sekunden (max. 10).", {{"seconds", number}}, {"seconds"}},
        {"wait_for", "Wartet, bis ein Text auf der Seite erscheint (max. 20 s).",
         {{"text", string}, {"timeout", number}, {"tab", tab}}, {"text"}},
        {"get_links", "Alle Links der Seite als Liste (optional gefiltert).", {{"filter", string}, {"tab", tab}}, {}},
        {"get_tables", "Alle Tabellen der Seite als Markdown.", {{"tab", tab}}, {}},
        {"save_pdf", "Speichert die ganze Seite als PDF in den Downloads-Ordner des Nutzers.", {{"tab", tab}}, {}},
        {"history_search", "Durchsucht den Browser-Verlauf.", {{"query", string}}, {"query"}},
        {"bookmarks", "Lesezeichen anzeigen oder die aktuelle Seite als Lesezeichen speichern.",
         {{"action", oneOf({"list", "add"})}, {"tab", tab}}, {"action"}},
        {"clipboard", "Legt Text in die Zwischenablage (z. B. eine fertige Zusammenfassung).", {{"text", string}},
         {"text"}},
        {"passwords_list",
         "Zeigt gespeicherte Zugänge (Seite + Benutzername, nie Passwörter) – für die aktuelle Seite oder eine Domain.",
         {{"domain", string}, {"tab", tab}}, {}},
        {"login_fill",
         "Meldet dich auf der aktuellen Seite an: tippt Benutzername und gespeichertes Passwort echt in die Felder. Du "
         "siehst das Passwort nie.",
         {{"username", described(string, "welcher Zugang, wenn es mehrere gibt")}, {"submit", boolean}, {"tab", tab}},
         {}},
        {"password_create",
         "Erzeugt ein starkes Passwort für ein neues Konto und speichert es (Domain = aktuelle Seite). Danach mit "
         "password_fill eintragen.",
         {{"username", string}, {"domain", string}, {"length", integer}, {"tab", tab}}, {"username"}},
        {"password_fill",
         "Tippt das gespeicherte Passwort eines Zugangs in ein Feld (z. B. Passwort + Bestätigung bei der "
         "Registrierung).",
         {{"element", element}, {"username", string}, {"domain", string}, {"tab", tab}}, {"element"}},
        {"password_save", "Speichert einen Zugang, dessen Passwort du kennst (z. B. vom Nutzer genannt).",
         {{"username", string}, {"password", string}, {"domain", string}, {"tab", tab}}, {"username", "password"}},
        {"run_js",
         "Führt JavaScript in der Seite aus (Funktionsrumpf mit return, await erlaubt) und gibt das Ergebnis zurück. "
         "Für Daten, die anders nicht greifbar sind.",
         {{"code", string}, {"tab", tab}}, {"code"}},
        {"download", "Lädt eine Datei in den Downloads-Ordner des Nutzers und wartet, bis sie da ist.",
         {{"url", string}, {"tab", tab}}, {"url"}},
        {"upload_file",
         "Lädt eine Datei vom Rechner des Nutzers über ein Datei-Feld/-Knopf der Seite hoch (klickt das Element und "
         "wählt die Datei).",
         {{"element", element}, {"path", string}, {"tab", tab}}, {"element", "path"}},
        {"delegate",
         "Gibt eine Teilaufgabe an einen anderen Helfer ab und wartet auf sein Ergebnis (er arbeitet parallel in "
         "eigenen Tabs).",
         {{"helper", string}, {"task", string}}, {"helper", "task"}},
        {"trigger_create",
         "Richtet einen Auslöser ein: dieser oder ein anderer Helfer erledigt einen Auftrag täglich zu einer Uhrzeit "
         "oder alle N Minuten.",
         {{"title", string}, {"prompt", string}, {"daily", described(string, "HH:MM")}, {"every_minutes", integer},
          {"helper", string}},
         {"title", "prompt"}},
        {"trigger_list", "Listet alle Auslöser.", Json::object(), {}},
        {"remember", "Merkt sich dauerhaft eine Tatsache oder Vorliebe des Nutzers (Gedächtnis dieses Helfers).",
         {{"text", string}}, {"text"}},
        {"notify", "Desktop-Mitteilung an den Nutzer.", {{"text", string}}, {"text"}},
    };
    const auto& definitions = Tools::definitions();
    // Must stop the test on a mismatch: the loop runs over the rows and would otherwise index past
    // the end of a shorter catalogue, or leave the surplus tools of a longer one unchecked.
    ASSERT_EQ(definitions.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        // Rebuilds the full entry from the row. For i = 2 that is the name tabs_list, its
        // description, and a schema of type "object" with empty properties and an empty required
        // array. As whole values are compared, an additional key in the catalogue fails too.
        const Json expected = {
            {"name", row.name},
            {"description", row.description},
            {"inputSchema", {{"type", "object"}, {"properties", row.properties}, {"required", row.required}}},
        };
        // On failure the message shows the tool's name and the actual entry, indented by one space
        // per level, which makes a changed letter easier to find.
        EXPECT_EQ(definitions[i], expected) << row.name << "\n" << definitions[i].dump(1);
    }
}

// The name list also fixes the positions that the lookups below rely on: index 4 is auftrag, 2 is
// log and 0 is status. Reordering the tools means changing those indexes as well.
TEST(VaskCatalogue, FiveToolsWithTheirRequiredArguments) {
    std::vector<std::string> names;
    for (const auto& t : VaskTools::definitions()) names.push_back(t["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"status", "auftraege", "log", "ls", "auftrag"}));
    // Unlike the browser tools, these are checked in samples, so a changed description elsewhere
    // in this set would pass unnoticed by this test.
    const auto& auftrag = VaskTools::definitions()[4]["inputSchema"];
    EXPECT_EQ(auftrag["required"], Json({"titel", "befehl"}));
    EXPECT_EQ(auftrag["properties"]["bild"]["description"], "Standard python:3.12-slim");
    EXPECT_EQ(VaskTools::definitions()[2]["inputSchema"]["properties"]["zeilen"], Json({{"type", "integer"}}));
    // The key has to be present and hold an empty array; a missing key or a null would not be
    // equal to Json::array().
    EXPECT_EQ(VaskTools::definitions()[0]["inputSchema"]["required"], Json::array());
}

}  // namespace
}  // namespace kv
