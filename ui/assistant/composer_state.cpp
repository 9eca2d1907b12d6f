/*
 * Turns the conversation's state and the field's text into button states and German texts, through
 * plain functions that keep nothing between calls. buttons() takes its idea of a blank field from
 * sendable(), so both agree on what can be sent.
 */
#include "ui/assistant/composer_state.h"

#include <glib.h>

#include "base/text.h"
#include "ui/key_texts.h"

namespace kv::ComposerState {

bool sendable(std::string_view input) { return !trimBlanksAndNewlines(input).empty(); }

Buttons buttons(bool running, std::string_view input) {
    Buttons b;
    const bool text = sendable(input);
    b.stop = running;
    // An idle conversation keeps the send button even for a blank field, merely not ready. A
    // running one shows stop alone until there is text, then both.
    b.send = !running || text;
    b.sendReady = text;
    b.sendTooltip = running ? KeyTexts::followUp : KeyTexts::send;
    return b;
}

std::string placeholder(std::string_view name, bool running) {
    if (running) return "Nachreichen – " + std::string(name) + " nimmt es gleich mit …";
    return std::string(name) + " fragen oder beauftragen …";
}

std::string pageChipTooltip(bool includePage) {
    return includePage ? "Der Helfer weiß, welche Seite du ansiehst" : "Seite nicht mitschicken";
}

std::string titleLine(std::string_view title, const std::string* origin) {
    // The pointer decides, not its text: an empty origin still gives this line.
    if (origin) return "Auslöser „" + *origin + "“";
    return std::string(title);
}

std::string modelBadge(std::string_view model) {
    std::string out;
    bool wordStart = true;
    std::size_t pos = 0;
    while (pos < model.size()) {
        const std::size_t start = pos;
        char32_t c = nextCodePoint(model, pos);
        std::string ch(model.substr(start, pos - start));
        if (g_unichar_isalpha(gunichar(c))) {
            // Case mapping may change the length, as "ß" becomes "SS", so the result is appended
            // whole. GLib allocates it, hence the g_free.
            gchar* changed = wordStart ? g_utf8_strup(ch.c_str(), gssize(ch.size())) : g_utf8_strdown(ch.c_str(), gssize(ch.size()));
            out += changed;
            g_free(changed);
            wordStart = false;
        } else {
            out += ch;
            // Other signs open a new word: "claude-opus" becomes "Claude-Opus".
            wordStart = !g_unichar_isdigit(gunichar(c));  // "claude-3opus" keeps "3opus" as one word
        }
    }
    return out;
}

std::string modelBadgeTooltip(bool useAPIKey) {
    return useAPIKey ? std::string() : "Läuft über dein Claude-Abo – keine Credits";
}

std::string menuRow(std::string_view title, bool hasOrigin) {
    return (hasOrigin ? "⏱ " : "") + std::string(title);
}

}  // namespace kv::ComposerState
