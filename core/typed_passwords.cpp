#include "core/typed_passwords.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include "base/drawn_characters.h"
#include "base/random.h"
#include "base/text.h"

namespace kv::TypedPasswords {
namespace {

using WrittenForms::Cut;
using WrittenForms::Rendering;
using WrittenForms::Secret;
using WrittenForms::Span;

constexpr std::string_view hidden = "••••";

// A password shorter than this may stand in ordinary text by chance (a
// year, a PIN, a word): it is replaced only where it stands as a whole.
// A longer one is replaced wherever it stands.
constexpr std::size_t chanceLength = 8;

// The marks of a piece to be cut (noncharacters, which no text needs):
// open, the key, the length in UTF-16 units and the flags, separator, the
// text, close. With two more separators the text has the text around it,
// which is searched with it but not shown: before, text, after.
constexpr std::string_view cutOpen = "\uFDD0", cutSeparator = "\uFDD1", cutClose = "\uFDD2";
constexpr std::size_t longestLength = 24;  // bytes of the written length
// Flags: the program writes "|" as "/" in the text once it is covered; the
// text went on beyond what the piece holds (its end is a cut too); the text
// before it came before more (its start is a cut).
constexpr char barsAsSlashes = '/', goesOn = '>', cameAfter = '<';

// Texts up to this size are redacted at once, larger ones aside.
constexpr std::size_t asideFrom = 64 * 1024;

std::size_t codePoints(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) nextCodePoint(text, pos);
    return n;
}

bool isMarkAt(std::string_view text, std::size_t pos) {
    for (const auto mark : {cutOpen, cutSeparator, cutClose})
        if (text.substr(pos, mark.size()) == mark) return true;
    return false;
}

// The text without marks.
void appendWithoutMarks(std::string& out, std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto next = text.find('\xEF', pos);  // the first byte of every mark
        if (next == std::string_view::npos) {
            out.append(text.substr(pos));
            return;
        }
        out.append(text.substr(pos, next - pos));
        if (isMarkAt(text, next)) {
            pos = next + cutOpen.size();
        } else {
            out += text[next];
            pos = next + 1;
        }
    }
}

// A piece to cut, as the page scripts mark it.
struct Piece {
    std::size_t begin = 0, end = 0;  // with its marks
    std::size_t units = std::numeric_limits<std::size_t>::max();
    bool slashes = false, goesOn = false, cameAfter = false;
    std::string_view before, text, after;
};

// The first piece at or after from whose mark opens with the key.
std::optional<Piece> nextPiece(std::string_view text, std::size_t from) {
    const std::string& key = cutKey();
    for (auto open = text.find(cutOpen, from); open != std::string_view::npos; open = text.find(cutOpen, open + 1)) {
        std::size_t at = open + cutOpen.size();
        if (text.substr(at, key.size()) != key) continue;
        at += key.size();
        const auto separator = text.find(cutSeparator, at);
        if (separator == std::string_view::npos) continue;
        std::string_view header = text.substr(at, separator - at);
        Piece piece;
        piece.begin = open;
        for (; !header.empty() && std::string_view("/><").find(header.back()) != std::string_view::npos;
             header.remove_suffix(1))
            (header.back() == goesOn ? piece.goesOn : header.back() == cameAfter ? piece.cameAfter : piece.slashes) = true;
        // A length beyond reach (written as 1e+21) cuts nothing.
        if (header.empty() || header.size() > longestLength || header.find_first_not_of("0123456789e+.") != header.npos)
            continue;
        if (auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), piece.units);
            error != std::errc() || end != header.data() + header.size())
            piece.units = std::numeric_limits<std::size_t>::max();
        const std::size_t body = separator + cutSeparator.size();
        const auto close = text.find(cutClose, body);
        const std::string_view inside = text.substr(body, close == std::string_view::npos ? close : close - body);
        piece.end = close == std::string_view::npos ? text.size() : close + cutClose.size();
        piece.text = inside;
        if (const auto first = inside.find(cutSeparator); first != std::string_view::npos) {
            const auto second = inside.find(cutSeparator, first + cutSeparator.size());
            if (second != std::string_view::npos) {
                piece.before = inside.substr(0, first);
                piece.text = inside.substr(first + cutSeparator.size(), second - first - cutSeparator.size());
                piece.after = inside.substr(second + cutSeparator.size());
            }
        }
        return piece;
    }
    return std::nullopt;
}

// What the typed passwords are searched with; made anew when one is added,
// and never changed, so that a search aside may go on with it.
class Redactor {
public:
    explicit Redactor(const std::set<std::string>& passwords) {
        for (const auto& password : passwords) {
            const bool whole = codePoints(password) < chanceLength;
            secrets_.emplace_back(password, whole);
            fileNames_.emplace_back(password, whole, Rendering::fileName);
        }
    }

    std::vector<Span> find(std::string_view text, bool fileName = false, const std::vector<Cut>& cuts = {}) const {
        std::vector<Span> spans;
        for (const auto& secret : fileName ? fileNames_ : secrets_)
            for (const auto& span : secret.find(text, cuts)) spans.push_back(span);
        std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
        // Overlapping places (one password inside another) become one.
        std::vector<Span> merged;
        for (const auto& span : spans) {
            if (!merged.empty() && span.begin < merged.back().end)
                merged.back().end = std::max(merged.back().end, span.end);
            else
                merged.push_back(span);
        }
        return merged;
    }

    // With shown, the text was cut off at its end, and what is shown of it
    // ends there (in bytes).
    std::string redact(std::string_view text, std::optional<std::size_t> shown = std::nullopt) const {
        std::string out;
        out.reserve(text.size());
        for (std::size_t pos = 0; pos < text.size();) {
            const auto piece = nextPiece(text, pos);
            const std::string_view plain = text.substr(pos, piece ? piece->begin - pos : std::string_view::npos);
            std::vector<Cut> cuts;
            if (shown && !piece) cuts.push_back({plain.size(), *shown - std::min(*shown, pos)});
            replaced(out, plain, find(plain, false, cuts), plain.size());
            if (!piece) break;
            resolve(out, *piece);
            pos = piece->end;
        }
        return out;
    }

    Json content(Json content) const {
        if (!content.is_array()) return content;
        for (auto& block : content)
            if (block.is_object() && block.value("type", "") == "text" && block.contains("text") && block["text"].is_string())
                block["text"] = redact(block["text"].get_ref<const std::string&>());
        return content;
    }

private:
    // The text up to limit (bytes) with every span replaced and without
    // marks; a password that begins before the limit is replaced whole, and
    // nothing follows it.
    static void replaced(std::string& out, std::string_view text, const std::vector<Span>& spans, std::size_t limit) {
        std::size_t done = 0;
        for (const auto& span : spans) {
            if (span.begin >= limit) break;
            appendWithoutMarks(out, text.substr(done, span.begin - done));
            out.append(hidden);
            done = span.end;
            if (done >= limit) return;
        }
        appendWithoutMarks(out, text.substr(done, limit - std::min(limit, done)));
    }

    // A piece: searched with the text around it, then cut. Where the text
    // went on beyond what the piece holds, a beginning of a password before
    // the cut that is still open at the end is covered too, whatever follows;
    // where the text before it came after more, so is the rest of one that
    // began there, whatever came before.
    void resolve(std::string& out, const Piece& piece) const {
        const std::size_t limit = utf16UnitsEnd(piece.text, piece.units);
        std::vector<Span> spans;
        if (piece.before.empty() && piece.after.empty()) {
            std::vector<Cut> cuts;
            if (piece.goesOn) cuts.push_back({piece.text.size(), limit});
            spans = find(piece.text, false, cuts);
        } else {
            const std::string around = std::string(piece.before) + std::string(piece.text) + std::string(piece.after);
            const std::size_t from = piece.before.size(), to = from + piece.text.size();
            std::vector<Cut> cuts;
            if (piece.goesOn) cuts.push_back({around.size(), from + limit});
            if (piece.cameAfter) cuts.push_back({0, from, true});
            for (const auto& span : find(around, false, cuts))
                if (span.end > from && span.begin < to)
                    spans.push_back({std::max(span.begin, from) - from, std::min(span.end, to) - from});
        }
        const std::size_t start = out.size();
        replaced(out, piece.text, spans, limit);
        if (piece.slashes) std::replace(out.begin() + std::ptrdiff_t(start), out.end(), '|', '/');
    }

    std::vector<Secret> secrets_, fileNames_;
};

std::set<std::string>& typed() {
    static auto* passwords = new std::set<std::string>();
    return *passwords;
}

std::shared_ptr<const Redactor>& current() {
    static auto* redactor = new std::shared_ptr<const Redactor>(std::make_shared<Redactor>(typed()));
    return *redactor;
}

std::size_t textBytes(const Json& content) {
    std::size_t bytes = 0;
    if (content.is_array())
        for (const auto& block : content)
            if (block.is_object() && block.contains("text") && block["text"].is_string())
                bytes += block["text"].get_ref<const std::string&>().size();
    return bytes;
}

}  // namespace

void remember(const std::string& password) {
    if (password.empty() || !typed().insert(password).second) return;
    current() = std::make_shared<Redactor>(typed());
}

bool any() { return !typed().empty(); }

std::size_t cutSlack() {
    // Each piece of a character (a letter with its marks apart) may be
    // written in the longest form.
    std::size_t longest = 0;
    for (const auto& password : typed())
        longest = std::max({longest, codePoints(password), WrittenForms::drawnPieces(password).size()});
    return longest * WrittenForms::longestFormUnits;
}

const std::string& cutKey() {
    static const auto* key = new std::string(secureRandomHex(8));
    return *key;
}

std::vector<Span> find(std::string_view text, const std::vector<Cut>& cuts) {
    return current()->find(text, false, cuts);
}

std::string redact(std::string_view text) {
    if (!any()) return std::string(text);
    return current()->redact(text);
}

std::string redactCutText(std::string_view text, std::size_t shown) {
    if (!any()) return std::string(text);
    return current()->redact(text, std::min(shown, text.size()));
}

std::string redactedPrefix(std::string_view text, std::size_t characters) {
    if (!any()) return graphemePrefix(validUtf8(text), characters);
    const std::string valid = validUtf8(text);
    const std::string reach = graphemePrefix(valid, characters + cutSlack());
    // All of the reach counts as shown: a password replaced in it draws
    // shorter than it is written, and lets more of what follows into view.
    const std::string redacted =
        reach.size() < valid.size() ? current()->redact(reach, reach.size()) : current()->redact(reach);
    return graphemePrefix(redacted, characters);
}

std::string redactTitle(std::string_view title) {
    if (!any()) return std::string(title);
    if (utf16Units(title) < engineTitleUnits) return current()->redact(title);
    return current()->redact(title, title.size());
}

Json redactContent(Json content) {
    if (!any()) return content;
    return current()->content(std::move(content));
}

Task<Json> redactContentAside(Json content) {
    if (!any() || textBytes(content) < asideFrom) co_return redactContent(std::move(content));
    // The passwords as they are now, and the content, go along: nothing of
    // the main thread's is touched there.
    auto shared = std::make_shared<Json>(std::move(content));
    std::function<Json()> work = [redactor = current(), shared] { return redactor->content(std::move(*shared)); };
    co_return co_await aside(std::move(work));
}

std::string redactFileName(std::string_view name) {
    if (!any()) return std::string(name);
    std::string out;
    std::size_t done = 0;
    for (const auto& span : current()->find(name, true)) {
        out.append(name.substr(done, span.begin - done));
        out.append(hidden);
        done = span.end;
    }
    out.append(name.substr(done));
    return out;
}

void forgetAllForTesting() {
    typed().clear();
    current() = std::make_shared<Redactor>(typed());
}

}  // namespace kv::TypedPasswords
