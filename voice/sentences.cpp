/*
 * Cuts finished sentences off a growing text buffer and strips them for speech. cutFirst removes
 * the sentence it finds from the caller's string, so calling it in a loop leaves just the
 * unfinished rest; speakable then takes a copy of one sentence through a fixed sequence of
 * replacements. Each pattern is compiled on first use and kept for the life of the process.
 */
#include "voice/sentences.h"

#include <glib.h>

#include "base/text.h"

namespace kv::sentences {
namespace {

// GRegex in UTF-8 mode: \s also matches Unicode spaces such as U+00A0.
GRegex* compiled(const char* pattern) {
    GRegex* regex = g_regex_new(pattern, G_REGEX_OPTIMIZE, GRegexMatchFlags(0), nullptr);
    g_assert(regex);
    return regex;
}

std::string replaceAll(GRegex* regex, const std::string& text, const char* replacement) {
    gchar* out = g_regex_replace(regex, text.c_str(), gssize(text.size()), 0, replacement, GRegexMatchFlags(0), nullptr);
    if (!out) return text;  // text that is no valid UTF-8 is left as it is
    std::string result(out);
    g_free(out);
    return result;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot loop.
std::string replaceLiteral(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::optional<std::string> cutFirst(std::string& text) {
    static GRegex* sentenceEnd = compiled("[.!?:](\\s|$)|\\n");
    GMatchInfo* match = nullptr;
    int end = -1;
    if (g_regex_match_full(sentenceEnd, text.c_str(), gssize(text.size()), 0, GRegexMatchFlags(0), &match, nullptr)) {
        int start = 0;
        g_match_info_fetch_pos(match, 0, &start, &end);
    }
    g_match_info_free(match);
    if (end < 0) return std::nullopt;
    // For "Es kostet 3." the mark matches at the very end and the text waits; once "5 Euro"
    // follows, "3.5" is no sentence end.
    if (std::size_t(end) == text.size() && text.back() != '\n') return std::nullopt;  // more may follow the mark
    std::string sentence = text.substr(0, std::size_t(end));
    text.erase(0, std::size_t(end));
    return sentence;
}

std::optional<std::string> speakable(std::string_view sentence) {
    static GRegex* link = compiled("\\[([^\\]]+)\\]\\([^)]+\\)");
    static GRegex* address = compiled("https?://\\S+");
    static GRegex* marks = compiled("[*_`#>]+");
    static GRegex* bullet = compiled("^\\s*[-•]\\s*");

    std::string s = trimBlanksAndNewlines(sentence);
    if (s.empty() || s.starts_with("|") || s.starts_with("```") || s.starts_with("---")) return std::nullopt;
    // Links come before bare addresses, whose pattern would swallow the closing parenthesis and
    // leave "[label](" to be read out.
    s = replaceAll(link, s, "\\1");
    s = replaceAll(address, s, "");
    s = replaceAll(marks, s, "");
    s = replaceAll(bullet, s, "");
    s = replaceLiteral(std::move(s), "€", " Euro");
    s = replaceLiteral(std::move(s), "%", " Prozent");
    s = trimBlanksAndNewlines(s);
    if (graphemeCount(s) <= 1) return std::nullopt;
    return s;
}

}  // namespace kv::sentences
