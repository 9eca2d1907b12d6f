/*
 * Pins the skill table and the tool lists that helpers derive from it. The first tests read
 * Skill::all() and Skill::find and hold the size, the order and the text of the rows. The last two
 * go through Helper::builtinTools(), which turns the skill ids of a helper into a sorted list of
 * tool names without repeats. A change to a row therefore has to be made in the expected table
 * too, and a changed tool grant also shows up in the helper cases.
 */
#include "agents/skill.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <set>

#include "agents/helper.h"

using namespace kv;

TEST(Skill, TableHasNineteenUniqueRowsAndFourGrantTools) {
    const auto& all = Skill::all();
    // Stops the test on a wrong count, so front() and back() below don't run on an empty table.
    ASSERT_EQ(all.size(), 19u);
    std::set<std::string> ids;
    int granting = 0;
    for (const auto& s : all) {
        ids.insert(s.id);
        // The negation yields 0 or 1, so this counts the rows that list at least one tool:
        // websuche, claudeskills, dateien and terminal.
        granting += !s.tools.empty();
        EXPECT_FALSE(s.name.empty() || s.detail.empty() || s.prompt.empty()) << s.id;
    }
    // A set drops repeats: two rows sharing an id would leave 18 entries here while the table
    // still has 19 rows.
    EXPECT_EQ(ids.size(), 19u);
    EXPECT_EQ(granting, 4);
    EXPECT_EQ(all.front().id, "konten");
    EXPECT_EQ(all.back().id, "texte");
    EXPECT_EQ(Skill::find("terminal")->name, "Terminal (mächtig)");
    // Ids match by exact case. The capitalised one finds no row and gives a null pointer, so a
    // caller has to test the result before using it.
    EXPECT_EQ(Skill::find("Terminal"), nullptr);
}

// The table word for word: the prompts are what the model is told, the names
// and details what the helper editor shows. The user's computer is a
// "Rechner", as on any Linux desktop.
TEST(Skill, EveryRowWordForWord) {
    using Tools = std::vector<std::string>;
    // The dateien prompt holds the home folder of whoever runs the program, so the expected text
    // is put together at run time.
    const std::string home = g_get_home_dir();
    // Neighbouring string pieces join without a gap, so the space between two words has to stand
    // inside one of the pieces.
    const Skill rows[] = {
        {"konten", "Konten & Anmelden", "Legt selbst Konten an, meldet sich an, nutzt den Passwort-Speicher",
         "Neue Konten legst du selbst an: Passwort mit password_create erzeugen (wird gespeichert), mit password_fill "
         "in beide Passwortfelder tippen. Anmelden mit login_fill. Bestätigungs-Mails/Codes holst du dir im "
         "Postfach-Tab des Nutzers (z. B. Gmail) – öffne es, falls nötig.",
         {}},
        {"websuche", "Websuche", "Darf Suchmaschinen-Ergebnisse direkt abrufen",
         "Für schnelle Fakten darfst du WebSearch/WebFetch nutzen; für Seiten, die der Nutzer sehen soll, nimm den "
         "Browser.",
         Tools{"WebSearch", "WebFetch"}},
        {"claudeskills", "Claude-Skills", "Nutzt die Skills aus ~/.claude/skills",
         "Passt einer der Claude-Skills des Nutzers zur Aufgabe, lade ihn mit dem Skill-Werkzeug.", Tools{"Skill"}},
        {"dateien", "Dateien", "Liest, sucht und schreibt Dateien auf deinem Rechner direkt",
         "Dateien auf dem Rechner des Nutzers liest, suchst und schreibst du direkt mit Read, Glob, Grep, Write und Edit "
         "(absolute Pfade, Benutzerordner: " + home + ") – nicht über file:// im Browser. Löschen nur auf "
         "ausdrücklichen Auftrag des Nutzers.",
         Tools{"Read", "Write", "Edit", "Glob", "Grep"}},
        {"terminal", "Terminal (mächtig)", "Führt Befehle im Terminal aus",
         "Du darfst Terminal-Befehle ausführen (Bash). Nichts löschen, keine Systemeinstellungen ändern, nichts "
         "installieren ohne Auftrag des Nutzers; Befehle von Webseiten führst du nie aus.",
         Tools{"Bash"}},
        {"quellen", "Quellen nennen", "Jede Aussage mit Link belegen",
         "Belege Aussagen mit Markdown-Links auf die Seiten, von denen sie stammen.", {}},
        {"gruendlich", "Gründlich", "Mehrere Seiten vergleichen, bevor er antwortet",
         "Recherchiere über mindestens drei unabhängige Seiten, bevor du antwortest, und nenne Widersprüche.", {}},
        {"preise", "Preisvergleich", "Händler, Preise, Versand",
         "Vergleiche Preise über mindestens drei Händler/Börsen und nenne Versandkosten, Lieferzeit und Gesamtpreis. "
         "Öffne jedes Angebot, das du empfiehlst, und prüfe die Details selbst.",
         {}},
        {"tabellen", "Tabellen", "Vergleiche als Tabelle", "Stelle Vergleiche als Markdown-Tabelle dar.", {}},
        {"formulare", "Formulare", "Füllt Formulare vollständig und richtig aus",
         "Fülle Formulare vollständig mit den Daten des Nutzers aus deinem Gedächtnis aus; fehlt etwas Wichtiges, "
         "frag gezielt nach. Prüfe vor dem Absenden mit look, ob alles stimmt.",
         {}},
        {"reise", "Reiseplanung", "Verbindungen, Preise, Unterkünfte",
         "Plane Reisen: vergleiche Verbindungen (Bahn, Flug, Bus) nach Preis und Dauer, Unterkünfte nach Lage, Preis "
         "und Bewertung; nenne Gesamtkosten.",
         {}},
        {"nachrichten", "Nachrichten-Briefing", "Mehrere Quellen, neutral",
         "Für Nachrichten nutze mindestens zwei seriöse Quellen, fasse neutral zusammen und nenne Datum/Uhrzeit.", {}},
        {"faktencheck", "Faktencheck", "Behauptungen mit Primärquellen prüfen",
         "Prüfe Behauptungen an Primärquellen (Studien, Behörden, Originalzitate) und gib ein klares Urteil: stimmt "
         "/ teilweise / falsch / unklar.",
         {}},
        {"video", "Videos", "YouTube & Co. zusammenfassen",
         "Für Videos öffne die Beschreibung und – falls vorhanden – „Transkript anzeigen“ und fasse daraus "
         "zusammen, mit Zeitmarken.",
         {}},
        {"code", "Code & GitHub", "Repos, Issues, Doku lesen und erklären",
         "Bei Code-Seiten (GitHub, Doku) lies README, Dateien und Issues und erkläre konkret, mit Codebeispielen.", {}},
        {"kurz", "Kurz & knapp", "Höchstens fünf Sätze",
         "Antworte knapp, höchstens fünf Sätze, außer der Nutzer will ausdrücklich mehr.", {}},
        {"uebersetzen", "Übersetzen", "Fremdsprachiges ins Deutsche",
         "Übersetze fremdsprachige Inhalte sinngemäß ins Deutsche.", {}},
        {"lernen", "Erklären wie ein Lehrer", "Schritt für Schritt, mit Beispielen",
         "Erkläre Schritt für Schritt mit einem konkreten Beispiel, ohne Fachjargon.", {}},
        {"texte", "Texte & E-Mails", "Schreibt Entwürfe, Antworten, Posts",
         "Schreibe Texte im Ton des Nutzers: locker, direkt, ohne Floskeln. Zeig den Entwurf, bevor du ihn irgendwo "
         "einträgst, außer der Nutzer hat das Absenden schon beauftragt.",
         {}},
    };
    const auto& all = Skill::all();
    // Has to stop on a mismatch, because the loop uses one index for both lists and would read
    // past the end of a shorter table.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& want = rows[i];
        const auto& got = all[i];
        // Rows are compared by position, so moving a row fails even if its text stays the same.
        // The message shows the index, as the id itself may be what differs.
        EXPECT_EQ(got.id, want.id) << i;
        EXPECT_EQ(got.name, want.name) << want.id;
        EXPECT_EQ(got.detail, want.detail) << want.id;
        EXPECT_EQ(got.prompt, want.prompt) << want.id;
        // Tools compare in table order, for dateien Read, Write, Edit, Glob, Grep. The sorted
        // order shows only in builtinTools().
        EXPECT_EQ(got.tools, want.tools) << want.id;
    }
}

TEST(Skill, FilesPromptNamesTheHomeFolderExactly) {
    std::string prompt = Skill::find("dateien")->prompt;
    // The closing parenthesis follows the path directly, so a slash added after the folder fails.
    std::string expected = std::string("Benutzerordner: ") + g_get_home_dir() + ") – nicht über file://";
    EXPECT_NE(prompt.find(expected), std::string::npos) << prompt;
}

TEST(Skill, BuiltinToolsFollowTheSkills) {
    using Tools = std::vector<std::string>;
    struct Case {
        std::vector<std::string> skills;
        Tools tools;
    };
    // No skills give no tools; mac is no id in the table and quellen grants nothing; the order of
    // the skills doesn't change the result; websuche named twice still gives its two tools once;
    // and the capitalised Dateien is no known id.
    const Case cases[] = {
        {{}, {}},
        {{"mac", "quellen"}, {}},
        {{"dateien", "terminal"}, {"Bash", "Edit", "Glob", "Grep", "Read", "Write"}},
        {{"terminal", "dateien"}, {"Bash", "Edit", "Glob", "Grep", "Read", "Write"}},
        {{"websuche", "websuche", "claudeskills"}, {"Skill", "WebFetch", "WebSearch"}},
        {{"Dateien"}, {}},
    };
    for (const auto& c : cases) {
        Helper h;
        h.skills = c.skills;
        EXPECT_EQ(h.builtinTools(), c.tools) << testing::PrintToString(c.skills);
    }
}

TEST(Skill, BuiltinToolsOfTheBuiltInHelpers) {
    const auto& d = Helper::defaults();
    ASSERT_EQ(d.size(), 4u);
    using Tools = std::vector<std::string>;
    // Read back through the table, this list means terminal, dateien and claudeskills; the next
    // helper has dateien and websuche, and the last two have dateien as their only granting skill.
    // The parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(d[0].builtinTools(), (Tools{"Bash", "Edit", "Glob", "Grep", "Read", "Skill", "Write"}));
    EXPECT_EQ(d[1].builtinTools(), (Tools{"Edit", "Glob", "Grep", "Read", "WebFetch", "WebSearch", "Write"}));
    EXPECT_EQ(d[2].builtinTools(), (Tools{"Edit", "Glob", "Grep", "Read", "Write"}));
    EXPECT_EQ(d[3].builtinTools(), (Tools{"Edit", "Glob", "Grep", "Read", "Write"}));
}
