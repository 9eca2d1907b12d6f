// Activity lines: tool name and input to the German line of the transcript.
#include <gtest/gtest.h>

#include "agents/activity_lines.h"
#include "tools/tool_catalogue.h"

namespace kv {
namespace {

// Each test hands a tool name and a JSON input to Tools::describe and compares the German line it
// returns. The table kCases pins down the wording tool by tool. The tests after it take one topic
// each: how an address is shortened, whether the whole catalogue is covered, and what becomes of
// input that does not fit. The calls share no state, so rows and tests can be added, moved or
// removed freely.
struct Case {
    // May carry a prefix such as mcp__kalvorine__, which makes no difference to the line. A name
    // in no table comes back without its prefix, cut after the last double underscore:
    // mcp__a__b__c gives "c", while the single underscore in do_something stays.
    const char* name;
    // Has to be well-formed JSON, since the loop parses it before describe sees it. Wrong types
    // and missing members belong here as well, because describe has to cope with them.
    const char* input;
    // Compared character for character, so blanks count: "Klickt auf " keeps its last one when
    // there is no target, and an empty path leaves two blanks in "Lädt  hoch".
    const char* line;
};

// Lengths are counted in characters. Typed text ends after 40, a terminal command or a delegated
// task after 50, a remembered text after 60, the path of an address after 30:
// "/politik/deutschland/ein-sehr-" is exactly that long, and the host before it is not counted.
// Coordinates lose their fraction toward zero, so -3.9 becomes -3, and 1e300 stops at the largest
// 64-bit integer. An element counts only as an integer: "12" in quotes is passed over in favour of
// x and y, and 4.5 without them leaves no target at all.
const Case kCases[] = {
    // Browser tools, each name of the catalogue plus "screenshot".
    {"look", "{}", "Sieht sich die Seite an"},
    {"mcp__kalvorine__screenshot", "{}", "Sieht sich die Seite an"},
    {"read_page", "{}", "Liest die Seite"},
    {"tabs_list", "{}", "Schaut sich die Tabs an"},
    {"tab_open", R"({"url":"https://example.com/"})", "Öffnet example.com"},
    {"tab_switch", R"({"tab":"abc123"})", "Wechselt den Tab"},
    {"tab_close", "{}", "Schließt einen Tab"},
    {"navigate", R"({"url":"https://www.spiegel.de/politik/deutschland/ein-sehr-langer-artikelname-2024.html?x=1#top"})",
     "Geht zu www.spiegel.de/politik/deutschland/ein-sehr-"},
    {"history", R"({"action":"back"})", "Geht zurück"},
    {"history", R"({"action":"forward"})", "Geht vorwärts"},
    {"history", R"({"action":"reload"})", "Lädt neu"},
    {"history", "{}", "Lädt neu"},
    {"click", R"({"element":12})", "Klickt auf [12]"},
    {"click", R"({"x":120.7,"y":300.2})", "Klickt auf (120, 300)"},
    {"click", R"({"x":-3.9,"y":0})", "Klickt auf (-3, 0)"},
    {"click", "{}", "Klickt auf "},
    {"click", R"({"element":"12","x":1,"y":2})", "Klickt auf (1, 2)"},
    {"click", R"({"element":4.5})", "Klickt auf "},
    {"click", R"({"element":7,"double":true})", "Doppelklickt auf [7]"},
    {"click", R"({"element":7,"double":"true"})", "Klickt auf [7]"},
    {"click", R"({"x":1e300,"y":-1e300})", "Klickt auf (9223372036854775807, -9223372036854775808)"},
    {"click", R"({"x":18446744073709551615,"y":5})", "Klickt auf (9223372036854775807, 5)"},
    {"hover", R"({"element":2})", "Zeigt auf [2]"},
    {"drag", R"({"from_element":1,"to_element":2})", "Zieht etwas mit der Maus"},
    {"type", R"({"text":"Hallo"})", "Tippt „Hallo“"},
    {"type", R"({"text":"01234567890123456789012345678901234567890123456789","element":3})",
     "Tippt „0123456789012345678901234567890123456789“ in [3]"},
    {"type", R"({"text":"äöü👍🏽x","x":5,"y":6})", "Tippt „äöü👍🏽x“ in (5, 6)"},
    {"fill_form", R"({"fields":[{},{},{}]})", "Füllt ein Formular aus (3 Felder)"},
    {"fill_form", R"({"fields":"a"})", "Füllt ein Formular aus (0 Felder)"},
    {"select_option", R"({"value":"Berlin"})", "Wählt „Berlin“"},
    {"press_key", R"({"key":"cmd+a"})", "Drückt cmd+a"},
    {"scroll", "{}", "Scrollt nach unten"},
    {"scroll", R"({"direction":"up"})", "Scrollt nach oben"},
    {"scroll", R"({"direction":"top"})", "Scrollt ganz nach oben"},
    {"scroll", R"({"direction":"bottom"})", "Scrollt ganz nach unten"},
    {"scroll", R"({"direction":"sideways"})", "Scrollt "},
    {"find_text", R"({"text":"Preis"})", "Sucht „Preis“ auf der Seite"},
    {"wait", R"({"seconds":3})", "Wartet kurz"},
    {"wait_for", R"({"text":"Fertig"})", "Wartet auf „Fertig“"},
    {"get_links", "{}", "Sammelt die Links"},
    {"get_tables", "{}", "Liest die Tabellen"},
    {"save_pdf", "{}", "Speichert die Seite als PDF"},
    {"history_search", R"({"query":"bahn"})", "Durchsucht deinen Verlauf nach „bahn“"},
    {"bookmarks", R"({"action":"add"})", "Setzt ein Lesezeichen"},
    {"bookmarks", "{}", "Schaut in deine Lesezeichen"},
    {"bookmarks", R"({"action":"list"})", "Schaut in deine Lesezeichen"},
    {"clipboard", R"({"text":"x"})", "Legt Text in deine Zwischenablage"},
    {"passwords_list", "{}", "Schaut in den Passwort-Speicher"},
    {"login_fill", "{}", "Meldet sich an"},
    {"login_fill", R"({"username":"anna"})", "Meldet sich an als anna"},
    {"login_fill", R"({"username":""})", "Meldet sich an als "},
    {"password_create", R"({"username":"anna"})", "Erzeugt ein Passwort für anna"},
    {"password_create", R"({"username":3})", "Erzeugt ein Passwort für ein neues Konto"},
    {"password_fill", R"({"element":9})", "Tippt das Passwort in [9]"},
    {"password_save", "{}", "Speichert einen Zugang"},
    {"run_js", R"({"code":"return 1"})", "Führt ein Skript auf der Seite aus"},
    {"download", R"({"url":"https://files.example.org/a%20b/report.pdf"})",
     "Lädt files.example.org/a b/report.pdf herunter"},
    {"download", R"({"url":"example.org/report.pdf"})", "Lädt „example.org/report.pdf“ herunter"},
    {"upload_file", R"({"path":"/home/anna/Dokumente/Lebenslauf.pdf"})", "Lädt Lebenslauf.pdf hoch"},
    {"upload_file", R"({"path":"/home/anna/"})", "Lädt anna hoch"},
    {"upload_file", R"({"path":"/"})", "Lädt / hoch"},
    {"upload_file", R"({"path":""})", "Lädt  hoch"},
    {"upload_file", "{}", "Lädt eine Datei hoch"},
    {"delegate", R"({"helper":"Spürnase","task":"Finde drei günstige Flüge nach Lissabon im Mai, bitte mit Preisen."})",
     "Gibt an Spürnase ab: Finde drei günstige Flüge nach Lissabon im Mai, bi"},
    {"delegate", R"({"task":"x"})", "Gibt an einen Helfer ab: x"},
    {"trigger_create", R"({"title":"Morgenbericht"})", "Richtet einen Auslöser ein: Morgenbericht"},
    {"trigger_list", "{}", "Schaut sich die Auslöser an"},
    {"remember", R"({"text":"Der Nutzer mag keine Cookies-Banner und bevorzugt deutschsprachige Quellen."})",
     "Merkt sich: Der Nutzer mag keine Cookies-Banner und bevorzugt deutschspr"},
    {"notify", R"({"text":"x"})", "Schickt dir eine Mitteilung"},
    // Built-in tools of the CLI.
    {"WebSearch", R"({"query":"Wetter Köln"})", "Sucht im Netz: Wetter Köln"},
    {"WebFetch", R"({"url":"http://user:pw@host.example:8080/?q=1"})", "Ruft host.example ab"},
    {"Bash", R"({"command":"ls -la /tmp && echo 0123456789012345678901234567890123456789"})",
     "Terminal: ls -la /tmp && echo 012345678901234567890123456789"},
    {"Read", R"({"file_path":"/etc/hosts"})", "Liest hosts"},
    {"Write", R"({"file_path":"notizen.md"})", "Schreibt notizen.md"},
    {"Edit", R"({"file_path":"a/b/c.txt"})", "Schreibt c.txt"},
    {"Glob", "{}", "Sucht Dateien"},
    {"Grep", "{}", "Sucht Dateien"},
    {"Skill", R"({"skill":"pdf"})", "Nutzt die Fähigkeit „pdf“"},
    {"Skill", R"({"name":"xlsx"})", "Nutzt die Fähigkeit „xlsx“"},
    // Cluster tools, with and without the CLI's prefix.
    {"mcp__vask__status", "{}", "Schaut auf vask nach dem Zustand"},
    {"auftraege", "{}", "Schaut sich die vask-Aufträge an"},
    {"log", R"({"name":"job-7"})", "Liest die Ausgabe von job-7"},
    {"ls", R"({"pfad":"/nas/fotos"})", "Schaut in die Ablage /nas/fotos"},
    {"mcp__vask__auftrag", R"({"titel":"Render"})", "Möchte auf vask starten: Render"},
    // The outside messaging service.
    {"mcp__tovrek__vep_anrufen", "{}", "Ruft dich über Tovrek an"},
    {"vep_benachrichtigen", "{}", "Schickt dir über Tovrek eine Nachricht"},
    {"vep_nachricht", "{}", "Schickt dir über Tovrek eine Nachricht"},
    // Names in no table.
    {"mcp__other__do_something", "{}", "do_something"},
    {"mcp__a__b__c", "{}", "c"},
    {"plain", "{}", "plain"},
    {"mcp__x__", "{}", ""},
};

// Uses EXPECT, so one wrong row does not hide those after it; the message names the tool and its
// input, which is what tells apart the many rows for click.
TEST(ActivityLines, DescribeEachCall) {
    for (const auto& c : kCases)
        EXPECT_EQ(Tools::describe(c.name, Json::parse(c.input)), c.line) << c.name << " " << c.input;
}

// Goes through tab_open, whose line is the short address after "Öffnet". Scheme, port, query and a
// bare "/" disappear, while the host keeps its spelling: Example.COM is not lowered and
// xn--mnchen-3ya.de is not turned into umlauts.
TEST(ActivityLines, ShortFormOfAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.com", "Öffnet example.com"},
        {"https://example.com/", "Öffnet example.com"},
        {"https://example.com/a", "Öffnet example.com/a"},
        {"https://Example.COM/x?y", "Öffnet Example.COM/x"},
        {"https://xn--mnchen-3ya.de/", "Öffnet xn--mnchen-3ya.de"},
        {"http://[::1]:8080/status", "Öffnet ::1/status"},
        {"mailto:anna@example.com", "Öffnet „mailto:anna@example.com“"},
        {"wetter morgen in köln und umgebung mit regenradar und allem drum und dran",
         "Öffnet „wetter morgen in köln und umgebung mit regenradar “"},
        {"", "Öffnet „“"},
        {"https://", "Öffnet „https://“"},
        {"https://example.com/%E2%82%AC-preise", "Öffnet example.com/€-preise"},
    };
    for (const auto& [url, line] : cases) EXPECT_EQ(Tools::describe("tab_open", {{"url", url}}), line) << url;
    // A url that is not a string reads like an empty one, the same line as the row with "" above.
    EXPECT_EQ(Tools::describe("tab_open", {{"url", 5}}), "Öffnet „“");
}

// Relies on describe returning an unknown name unchanged, as the row "plain" shows: a result equal
// to the name means that the tool has no line yet.
TEST(ActivityLines, EveryCatalogueToolHasItsOwnLine) {
    // Walks the catalogue itself, so a tool added there is checked without a new row here. The
    // wording is not checked; that takes a row in kCases.
    for (const auto& t : Tools::definitions()) {
        std::string name = t["name"];
        EXPECT_NE(Tools::describe(name, Json::object()), name) << name;
    }
}

// The input may be any JSON value, and describe must not throw on it.
TEST(ActivityLines, AnyInputGivesALine) {
    // The first three are no objects at all, so even looking up a member has to be guarded; the
    // fourth has a null where a number belongs.
    for (const char* input : {"null", "[]", "5", R"({"x":null,"y":1})", R"({"element":-1})"})
        EXPECT_NO_THROW(Tools::describe("click", Json::parse(input))) << input;
    // The number is not checked against a range: -1 is an integer and is shown as it came.
    EXPECT_EQ(Tools::describe("click", Json::parse(R"({"element":-1})")), "Klickt auf [-1]");
}

}  // namespace
}  // namespace kv
