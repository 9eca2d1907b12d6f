#include "core/typed_passwords.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

#include "base/text.h"

namespace kv::TypedPasswords {
namespace {

constexpr std::string_view hidden = "••••";

// A password shorter than this may stand in ordinary text by chance (a
// year, a PIN, a word): it is replaced only where it stands as a whole.
// A longer one is replaced wherever it stands.
constexpr std::size_t chanceLength = 8;

// The marks of a piece to be cut (noncharacters, which no text needs):
// open, the length in UTF-16 units, separator, the text, close.
constexpr std::string_view cutOpen = "\uFDD0", cutSeparator = "\uFDD1", cutClose = "\uFDD2";
constexpr std::size_t longestLength = 24;  // bytes of the written length

std::set<std::string>& typed() {
    static auto* passwords = new std::set<std::string>();
    return *passwords;
}

std::size_t codePoints(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) nextCodePoint(text, pos);
    return n;
}

// The text without stray cut marks.
std::string withoutMarks(std::string_view text) {
    std::string out(text);
    for (const auto mark : {cutOpen, cutSeparator, cutClose})
        for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark, at)) out.erase(at, mark.size());
    return out;
}

// The byte where the first units UTF-16 units of the text end; a character
// that would reach over them is left out.
std::size_t unitsEnd(std::string_view text, std::size_t units) {
    std::size_t pos = 0, counted = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        counted += nextCodePoint(text, next) > 0xFFFF ? 2 : 1;
        if (counted > units) break;
        pos = next;
    }
    return pos;
}

// The text up to limit (bytes) with every password replaced; a password that
// begins before the limit is replaced whole, and nothing follows it.
std::string replaced(std::string_view text, std::size_t limit) {
    auto spans = find(text);
    std::string out;
    std::size_t done = 0;
    for (const auto& span : spans) {
        if (span.begin >= limit) break;
        out.append(text.substr(done, span.begin - done));
        out.append(hidden);
        done = span.end;
        if (done >= limit) return out;
    }
    out.append(text.substr(done, limit - std::min(limit, done)));
    return out;
}

}  // namespace

void remember(const std::string& password) {
    if (!password.empty()) typed().insert(password);
}

bool any() { return !typed().empty(); }

std::size_t cutSlack() {
    std::size_t longest = 0;
    for (const auto& password : typed()) longest = std::max(longest, codePoints(password));
    return longest * WrittenForms::longestFormUnits;
}

std::vector<WrittenForms::Span> find(std::string_view text) {
    std::vector<WrittenForms::Span> spans;
    for (const auto& password : typed())
        for (const auto& span : WrittenForms::find(text, password, codePoints(password) < chanceLength))
            spans.push_back(span);
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    // Overlapping places (one password inside another) become one.
    std::vector<WrittenForms::Span> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.begin < merged.back().end)
            merged.back().end = std::max(merged.back().end, span.end);
        else
            merged.push_back(span);
    }
    return merged;
}

std::string redact(std::string_view text) {
    if (!any()) return std::string(text);
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto open = text.find(cutOpen, pos);
        const std::string_view plain = text.substr(pos, open == std::string_view::npos ? std::string_view::npos : open - pos);
        out += withoutMarks(replaced(plain, plain.size()));
        if (open == std::string_view::npos) break;

        // A piece to cut: its length, then its text. A length beyond reach
        // (written as 1e+21) cuts nothing.
        std::size_t at = open + cutOpen.size();
        const auto separator = text.find(cutSeparator, at);
        const std::string_view length =
            separator == std::string_view::npos ? std::string_view() : text.substr(at, separator - at);
        if (length.empty() || length.size() > longestLength || length.find_first_not_of("0123456789e+.") != length.npos) {
            pos = at;  // a stray mark: dropped
            continue;
        }
        std::size_t units = std::numeric_limits<std::size_t>::max();
        if (auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), units);
            error != std::errc() || end != length.data() + length.size())
            units = std::numeric_limits<std::size_t>::max();
        at = separator + cutSeparator.size();
        const auto close = text.find(cutClose, at);
        const std::string_view piece = text.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at);
        out += withoutMarks(replaced(piece, unitsEnd(piece, units)));
        pos = close == std::string_view::npos ? text.size() : close + cutClose.size();
    }
    return out;
}

Json redactContent(Json content) {
    if (!any() || !content.is_array()) return content;
    for (auto& block : content)
        if (block.is_object() && block.value("type", "") == "text" && block.contains("text") && block["text"].is_string())
            block["text"] = redact(block["text"].get<std::string>());
    return content;
}

void forgetAllForTesting() { typed().clear(); }

}  // namespace kv::TypedPasswords
