#include "core/written_forms.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "core/escape_reader.h"

namespace kv::WrittenForms {
namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr int layers = EscapeReader::layers;
constexpr std::size_t longestBack = 24;  // bytes, for reading the character before a place

bool isAlnum(char32_t c) { return g_unichar_isalnum(gunichar(c)); }
bool isMark(char32_t c) { return c >= 0xFDD0 && c <= 0xFDD2; }

bool isBlank(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return g_unichar_isspace(gunichar(c));  // the no-break space too
}

// One form of a character for all its cases: "ς", "σ" and "Σ" alike.
char32_t folded(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return char32_t(g_unichar_tolower(g_unichar_toupper(gunichar(c))));
}

bool cleanedInFileNames(char32_t c) {
    return c < 0x20 || c == 0x7F || std::u32string_view(U"\"*:<>?\\|~/").find(c) != std::u32string_view::npos;
}

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();) out.push_back(nextCodePoint(text, pos));
    return out;
}

// The character as convert (g_utf8_strup, g_utf8_strdown) spells it.
std::vector<char32_t> spelled(char32_t c, gchar* (*convert)(const gchar*, gssize)) {
    std::string one;
    appendUtf8(one, c);
    gchar* converted = convert(one.c_str(), gssize(one.size()));
    auto out = codePoints(converted ? converted : "");
    g_free(converted);
    return out;
}

struct Edge {
    bool blank;  // any blank; else the character c (folded)
    char32_t c;
    int to;
};

// How many threads of the search wait, by the place their reading began,
// in the order of those places.
class Starts {
public:
    void add(std::size_t start) {
        if (list_.empty() || list_.back().first < start) {
            list_.push_back({start, 1});
            return;
        }
        auto it = std::lower_bound(list_.begin(), list_.end(), std::pair(start, 0));
        if (it != list_.end() && it->first == start) ++it->second;
        else list_.insert(it, {start, 1});
    }
    void remove(std::size_t start) {
        auto it = std::lower_bound(list_.begin(), list_.end(), std::pair(start, 0));
        if (it != list_.end() && it->first == start && it->second > 0) --it->second;
        while (!list_.empty() && list_.front().second == 0) list_.pop_front();
    }
    std::optional<std::size_t> first() const {
        return list_.empty() ? std::nullopt : std::optional(list_.front().first);
    }
    void clear() { list_.clear(); }

private:
    std::deque<std::pair<std::size_t, int>> list_;
};

}  // namespace

// The secret as a small automaton over characters: node 0 is the start,
// accept the end; a run of blanks is a node that blanks keep.
struct Secret::Pattern {
    std::vector<std::vector<Edge>> edges;
    int accept = 0;
    bool wholeFirst = false, wholeLast = false;
    // The bytes a reading that starts the secret may begin with.
    std::array<bool, 256> starts{};

    bool takes(const Edge& e, bool blank, char32_t f) const { return e.blank ? blank : e.c == f; }
};

namespace {

// One search of a text: the readings of every place, one after another,
// carry the threads that have read a beginning of the secret so far; of
// those that stand at the same node and place, only the earliest goes on.
class Search {
public:
    Search(const Secret::Pattern& pattern, std::string_view text)
        : p_(pattern), text_(text), reader_(text), waiting_(reader_.window()) {}

    std::vector<Span> run();

private:
    struct Thread {
        int node;
        std::size_t start;
    };
    struct Waiting {
        std::size_t pos = npos;
        std::uint64_t round = 0;
        std::vector<Thread> threads;
    };

    bool mayStart(std::size_t pos) const {
        return pos < text_.size() && p_.starts[static_cast<unsigned char>(text_[pos])] && reader_.startsCharacter(pos);
    }
    void take(std::size_t pos, std::vector<Thread>& into);
    void wait(std::size_t pos, int node, std::size_t start);
    void step(std::size_t pos, const std::vector<Unit>& units, const std::vector<Thread>& now, bool startHere);
    void found(std::size_t start, std::size_t end);
    void forget();
    bool alnumBefore(std::size_t pos);
    bool alnumAfter(std::size_t pos);

    const Secret::Pattern& p_;
    std::string_view text_;
    EscapeReader reader_;
    std::vector<Waiting> waiting_;  // by place, within reach of the one read now
    std::size_t count_ = 0;         // threads waiting
    std::uint64_t round_ = 0;       // a found secret ends a round: what waited is dropped
    Starts starts_;
    std::optional<Span> best_;  // the earliest reading of the whole secret so far, the longest there
};

void Search::take(std::size_t pos, std::vector<Thread>& into) {
    Waiting& w = waiting_[pos & (waiting_.size() - 1)];
    if (w.pos != pos || w.round != round_) return;
    into.swap(w.threads);
    w.threads.clear();
    w.pos = npos;
    count_ -= into.size();
}

void Search::wait(std::size_t pos, int node, std::size_t start) {
    Waiting& w = waiting_[pos & (waiting_.size() - 1)];
    if (w.pos != pos || w.round != round_) {
        w.pos = pos;
        w.round = round_;
        w.threads.clear();
    }
    for (Thread& t : w.threads) {
        if (t.node != node) continue;
        if (start < t.start) {
            starts_.remove(t.start);
            starts_.add(start);
            t.start = start;
        }
        return;
    }
    w.threads.push_back({node, start});
    starts_.add(start);
    ++count_;
}

void Search::step(std::size_t pos, const std::vector<Unit>& units, const std::vector<Thread>& now, bool startHere) {
    std::optional<bool> standsFree;  // nothing written right before pos continues the secret's first word
    for (const Unit& u : units) {
        if (isMark(u.c)) {
            for (const Thread& t : now) wait(u.end, t.node, t.start);
            continue;
        }
        const bool blank = isBlank(u.c);
        const char32_t f = folded(u.c);
        auto advance = [&](int node, std::size_t start) {
            for (const Edge& e : p_.edges[node]) {
                if (!p_.takes(e, blank, f)) continue;
                if (e.to == p_.accept) found(start, u.end);
                else wait(u.end, e.to, start);
            }
        };
        for (const Thread& t : now) advance(t.node, t.start);
        if (!startHere) continue;
        if (std::none_of(p_.edges[0].begin(), p_.edges[0].end(), [&](const Edge& e) { return p_.takes(e, blank, f); }))
            continue;
        if (p_.wholeFirst && !standsFree) standsFree = !alnumBefore(pos);
        if (!p_.wholeFirst || *standsFree) advance(0, pos);
    }
}

void Search::found(std::size_t start, std::size_t end) {
    if (p_.wholeLast && alnumAfter(end)) return;
    if (!best_ || start < best_->begin || (start == best_->begin && end > best_->end)) best_ = Span{start, end};
}

void Search::forget() {
    ++round_;
    count_ = 0;
    starts_.clear();
}

// The character written right before pos: the longest reading that ends there.
bool Search::alnumBefore(std::size_t pos) {
    std::optional<char32_t> before;
    for (std::size_t k = std::min(pos, longestBack); k >= 1; --k) {
        const std::size_t start = pos - k;
        if (!reader_.startsCharacter(start)) continue;
        for (const Unit& u : reader_.at(layers, start))
            if (u.end == pos) before = u.c;
        if (before) break;
    }
    return before && isAlnum(*before);
}

// The character written at pos: the longest reading that starts there.
bool Search::alnumAfter(std::size_t pos) {
    std::optional<Unit> longest;
    for (const Unit& u : reader_.at(layers, pos))
        if (!longest || u.end > longest->end) longest = u;
    return longest && isAlnum(longest->c);
}

std::vector<Span> Search::run() {
    std::vector<Span> spans;
    const std::size_t n = text_.size();
    std::vector<Thread> now;
    std::vector<Unit> units;
    for (std::size_t pos = 0; pos <= n;) {
        if (count_ == 0 && !best_) {
            while (pos < n && !mayStart(pos)) ++pos;
            if (pos >= n) break;
        }
        now.clear();
        take(pos, now);
        const bool startHere = mayStart(pos);
        if (!now.empty() || startHere) {
            units = reader_.at(layers, pos);
            step(pos, units, now, startHere);
        }
        for (const Thread& t : now) starts_.remove(t.start);
        // The earliest reading is settled once nothing that began as early
        // still waits: the search goes on right after it.
        if (best_ && !(starts_.first() && *starts_.first() <= best_->begin)) {
            spans.push_back(*best_);
            pos = best_->end;
            best_.reset();
            forget();
            continue;
        }
        ++pos;
    }
    return spans;
}

}  // namespace

Secret::Secret(std::string_view secret, bool whole, Rendering rendering) : pattern_(std::make_unique<Pattern>()) {
    Pattern& p = *pattern_;
    const auto chars = codePoints(secret);
    // Blanks at either end are left out, unless the secret is nothing else.
    std::size_t first = 0, last = chars.size();
    while (first < last && isBlank(chars[first])) ++first;
    while (last > first && isBlank(chars[last - 1])) --last;
    const bool runs = first < last;
    if (!runs) first = 0, last = chars.size();

    p.edges.emplace_back();
    int node = 0;
    auto fresh = [&] {
        p.edges.emplace_back();
        return int(p.edges.size() - 1);
    };
    for (std::size_t i = first; i < last; ++i) {
        const char32_t c = chars[i];
        if (runs && isBlank(c)) {
            while (i + 1 < last && isBlank(chars[i + 1])) ++i;
            const int run = fresh();
            p.edges[node].push_back({true, 0, run});
            p.edges[run].push_back({true, 0, run});
            node = run;
            continue;
        }
        const int next = fresh();
        p.edges[node].push_back({false, folded(c), next});
        if (rendering == Rendering::fileName && cleanedInFileNames(c)) p.edges[node].push_back({false, '_', next});
        // A letter written as several in another case: "ß" as "SS".
        for (auto convert : {g_utf8_strup, g_utf8_strdown}) {
            const auto other = spelled(c, convert);
            if (other.size() < 2) continue;
            int from = node;
            for (std::size_t k = 0; k + 1 < other.size(); ++k) {
                const int middle = fresh();
                p.edges[from].push_back({false, folded(other[k]), middle});
                from = middle;
            }
            p.edges[from].push_back({false, folded(other.back()), next});
        }
        node = next;
    }
    p.accept = node;
    if (node == 0) return;  // nothing to find
    p.wholeFirst = whole && isAlnum(chars[first]);
    p.wholeLast = whole && isAlnum(chars[last - 1]);
    for (const char b : {'%', '&', '\\', '+'}) p.starts[static_cast<unsigned char>(b)] = true;
    for (int b = 0xC0; b < 0x100; ++b) p.starts[b] = true;  // any other character
    for (char32_t b = 0; b < 0x80; ++b)
        for (const Edge& e : p.edges[0])
            if (p.takes(e, isBlank(b), folded(b))) p.starts[b] = true;
}

Secret::~Secret() = default;
Secret::Secret(Secret&&) noexcept = default;
Secret& Secret::operator=(Secret&&) noexcept = default;

std::vector<Span> Secret::find(std::string_view text) const {
    if (pattern_->accept == 0) return {};
    return Search(*pattern_, text).run();
}

}  // namespace kv::WrittenForms
