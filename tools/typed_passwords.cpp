/*
 * Keeps a process-wide set of passwords and masks them in outgoing text. Each redaction derives
 * the written forms of every remembered password afresh and replaces them one after another, while
 * tool content is redacted block by block in its text fields. A password must therefore be
 * remembered before the text that may carry it is redacted.
 */
#include "tools/typed_passwords.h"

#include <glib.h>

#include <algorithm>
#include <set>
#include <vector>

namespace kv::Tools::TypedPasswords {
namespace {

constexpr const char* hidden = "••••";

// Allocated once and not freed, so the set stays usable while static objects are destroyed at
// exit.
std::set<std::string>& typed() {
    static auto* passwords = new std::set<std::string>();
    return *passwords;
}

std::string escapedForUri(const std::string& text, const char* allowed) {
    g_autofree char* escaped = g_uri_escape_string(text.c_str(), allowed, FALSE);
    return escaped ? escaped : text;
}

// The search resumes behind the inserted text, so turning "&" into "&amp;" does not loop. from
// must not be empty, since an empty pattern would match forever.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The forms in which a page or the program may write the password.
std::vector<std::string> writtenForms(const std::string& password) {
    std::vector<std::string> forms{password};
    const std::string json = dumpJson(Json(password));
    // The dump puts quotation marks around the string; cutting them off turns "a\"b" into a\"b,
    // which also matches inside a longer JSON string.
    forms.push_back(json.substr(1, json.size() - 2));
    const std::string component = escapedForUri(password, "!'()*");  // as encodeURIComponent writes it
    forms.push_back(component);
    forms.push_back(replaced(component, "%20", "+"));  // a form's body
    forms.push_back(escapedForUri(password, nullptr));
    // The ampersand goes first, otherwise the one in "&lt;" would be escaped again.
    std::string html = replaced(password, "&", "&amp;");
    html = replaced(replaced(html, "<", "&lt;"), ">", "&gt;");
    forms.push_back(html);
    forms.push_back(replaced(replaced(html, "\"", "&quot;"), "'", "&#39;"));
    // The longest first: a shorter form may lie inside a longer one.
    std::sort(forms.begin(), forms.end(),
              [](const auto& a, const auto& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
    // unique drops only neighbours, and the sort has put equal forms side by side.
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    return forms;
}

}  // namespace

void remember(const std::string& password) {
    // An empty password would keep replaced() from ending.
    if (!password.empty()) typed().insert(password);
}

std::string redact(std::string text) {
    for (const auto& password : typed())
        for (const auto& form : writtenForms(password)) text = replaced(std::move(text), form, hidden);
    return text;
}

Json redactContent(Json content) {
    if (typed().empty() || !content.is_array()) return content;
    for (auto& block : content)
        if (block.is_object() && block.value("type", "") == "text" && block.contains("text") && block["text"].is_string())
            block["text"] = redact(block["text"].get<std::string>());
    return content;
}

void forgetAllForTesting() { typed().clear(); }

}  // namespace kv::Tools::TypedPasswords
