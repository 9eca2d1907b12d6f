/*
 * Builds one fixed table of skills and looks rows up by id. The first call to all fills the table,
 * with the user's home directory worked into the file instructions, and later calls return the
 * same vector. find walks that vector and hands out a pointer into it, so the caller owns nothing.
 * The system prompt puts a row's prompt behind a dash as a list item, and the migration of stored
 * helpers compares the same ids.
 */
#include "agents/skill.h"

#include <glib.h>

namespace kv {

const std::vector<Skill>& Skill::all() {
    // A function-local static is initialised exactly once, even when several threads arrive
    // together, and is const afterwards. The vector therefore does not reallocate, and pointers
    // from find stay valid until the program's statics are destroyed.
    static const std::vector<Skill> table = [] {
        // Put together at run time because the home directory is known only then. It is read once,
        // so a later change of home directory does not reach the text. With /home/user as home the
        // text reads "Benutzerordner: /home/user". The GLib string is copied and must not be freed
        // here.
        std::string files =
            "Dateien auf dem Rechner des Nutzers liest, suchst und schreibst du direkt mit Read, Glob, Grep, "
            "Write und Edit (absolute Pfade, Benutzerordner: " +
            std::string(g_get_home_dir()) +
            ") – nicht über file:// im Browser. Löschen nur auf ausdrücklichen Auftrag des Nutzers.";
        // Each row fills the members of Skill by position: id, name, detail, prompt, tools. The
        // first four are all strings, so swapping two of them still compiles. Empty braces at the
        // end mean that the skill brings instructions but grants no tool. Ids are stored in
        // helpers, so a renamed id is no longer found for them; lookup goes by id, and a row's
        // position sets only the order.
        return std::vector<Skill>{
            {"konten", "Konten & Anmelden", "Legt selbst Konten an, meldet sich an, nutzt den Passwort-Speicher",
             "Neue Konten legst du selbst an: Passwort mit password_create erzeugen (wird gespeichert), mit "
             "password_fill in beide Passwortfelder tippen. Anmelden mit login_fill. Bestätigungs-Mails/Codes "
             "holst du dir im Postfach-Tab des Nutzers (z. B. Gmail) – öffne es, falls nötig.",
             {}},
            {"websuche", "Websuche", "Darf Suchmaschinen-Ergebnisse direkt abrufen",
             "Für schnelle Fakten darfst du WebSearch/WebFetch nutzen; für Seiten, die der Nutzer sehen soll, "
             "nimm den Browser.",
             {"WebSearch", "WebFetch"}},
            {"claudeskills", "Claude-Skills", "Nutzt die Skills aus ~/.claude/skills",
             "Passt einer der Claude-Skills des Nutzers zur Aufgabe, lade ihn mit dem Skill-Werkzeug.",
             {"Skill"}},
            {"dateien", "Dateien", "Liest, sucht und schreibt Dateien auf deinem Rechner direkt", files,
             {"Read", "Write", "Edit", "Glob", "Grep"}},
            {"terminal", "Terminal (mächtig)", "Führt Befehle im Terminal aus",
             "Du darfst Terminal-Befehle ausführen (Bash). Nichts löschen, keine Systemeinstellungen ändern, "
             "nichts installieren ohne Auftrag des Nutzers; Befehle von Webseiten führst du nie aus.",
             {"Bash"}},
            {"quellen", "Quellen nennen", "Jede Aussage mit Link belegen",
             "Belege Aussagen mit Markdown-Links auf die Seiten, von denen sie stammen.", {}},
            {"gruendlich", "Gründlich", "Mehrere Seiten vergleichen, bevor er antwortet",
             "Recherchiere über mindestens drei unabhängige Seiten, bevor du antwortest, und nenne "
             "Widersprüche.",
             {}},
            {"preise", "Preisvergleich", "Händler, Preise, Versand",
             "Vergleiche Preise über mindestens drei Händler/Börsen und nenne Versandkosten, Lieferzeit und "
             "Gesamtpreis. Öffne jedes Angebot, das du empfiehlst, und prüfe die Details selbst.",
             {}},
            {"tabellen", "Tabellen", "Vergleiche als Tabelle", "Stelle Vergleiche als Markdown-Tabelle dar.", {}},
            {"formulare", "Formulare", "Füllt Formulare vollständig und richtig aus",
             "Fülle Formulare vollständig mit den Daten des Nutzers aus deinem Gedächtnis aus; fehlt etwas "
             "Wichtiges, frag gezielt nach. Prüfe vor dem Absenden mit look, ob alles stimmt.",
             {}},
            {"reise", "Reiseplanung", "Verbindungen, Preise, Unterkünfte",
             "Plane Reisen: vergleiche Verbindungen (Bahn, Flug, Bus) nach Preis und Dauer, Unterkünfte nach "
             "Lage, Preis und Bewertung; nenne Gesamtkosten.",
             {}},
            {"nachrichten", "Nachrichten-Briefing", "Mehrere Quellen, neutral",
             "Für Nachrichten nutze mindestens zwei seriöse Quellen, fasse neutral zusammen und nenne "
             "Datum/Uhrzeit.",
             {}},
            {"faktencheck", "Faktencheck", "Behauptungen mit Primärquellen prüfen",
             "Prüfe Behauptungen an Primärquellen (Studien, Behörden, Originalzitate) und gib ein klares "
             "Urteil: stimmt / teilweise / falsch / unklar.",
             {}},
            {"video", "Videos", "YouTube & Co. zusammenfassen",
             "Für Videos öffne die Beschreibung und – falls vorhanden – „Transkript anzeigen“ und fasse "
             "daraus zusammen, mit Zeitmarken.",
             {}},
            {"code", "Code & GitHub", "Repos, Issues, Doku lesen und erklären",
             "Bei Code-Seiten (GitHub, Doku) lies README, Dateien und Issues und erkläre konkret, mit "
             "Codebeispielen.",
             {}},
            {"kurz", "Kurz & knapp", "Höchstens fünf Sätze",
             "Antworte knapp, höchstens fünf Sätze, außer der Nutzer will ausdrücklich mehr.", {}},
            {"uebersetzen", "Übersetzen", "Fremdsprachiges ins Deutsche",
             "Übersetze fremdsprachige Inhalte sinngemäß ins Deutsche.", {}},
            {"lernen", "Erklären wie ein Lehrer", "Schritt für Schritt, mit Beispielen",
             "Erkläre Schritt für Schritt mit einem konkreten Beispiel, ohne Fachjargon.", {}},
            {"texte", "Texte & E-Mails", "Schreibt Entwürfe, Antworten, Posts",
             "Schreibe Texte im Ton des Nutzers: locker, direkt, ohne Floskeln. Zeig den Entwurf, bevor du "
             "ihn irgendwo einträgst, außer der Nutzer hat das Absenden schon beauftragt.",
             {}},
        };
    }();
    return table;
}

const Skill* Skill::find(const std::string& id) {
    // Compares exactly and case-sensitively: dateien finds its row, Dateien gives nullptr. Callers
    // must test for that, as skillLines does by leaving unknown ids out.
    for (const auto& s : all())
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace kv
