#include "core/written_forms.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "base/drawn_characters.h"
#include "base/text.h"
#include "core/escape_reader.h"

namespace kv::WrittenForms {
namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr int layers = EscapeReader::layers;
constexpr std::size_t longestBack = 24;  // bytes, for reading the character before a place

// A run of marks on one letter is read in any order that draws the same
// while that takes at most this many nodes, else in its own order.
constexpr std::size_t mostOrders = 64;

bool isAlnum(char32_t c) { return g_unichar_isalnum(gunichar(c)); }
int markClass(char32_t c) { return g_unichar_combining_class(gunichar(c)); }

bool isBlank(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return g_unichar_isspace(gunichar(c));  // the no-break space too
}

bool cleanedInFileNames(char32_t c) {
    return c < 0x20 || c == 0x7F || std::u32string_view(U"\"*:<>?\\|~/").find(c) != std::u32string_view::npos;
}

// The character as convert (g_utf8_strup, g_utf8_strdown) spells it, in
// pieces.
std::vector<char32_t> spelled(char32_t c, gchar* (*convert)(const gchar*, gssize)) {
    std::string one;
    appendUtf8(one, c);
    gchar* converted = convert(one.c_str(), gssize(one.size()));
    auto out = drawnPieces(converted ? converted : "");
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

// The secret as a small automaton over the pieces of characters (each
// decomposed and folded): node 0 is the start; a run of blanks is a node
// that blanks keep; a run of marks on one letter is taken in any order that
// draws the same.
struct Secret::Pattern {
    std::vector<std::vector<Edge>> edges;
    std::vector<char> accepting;  // the secret has been read whole at the node
    bool empty = true;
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
    Search(const Secret::Pattern& pattern, std::string_view text, const std::vector<Cut>& cuts)
        : p_(pattern), text_(text), reader_(text), waiting_(reader_.window()) {
        for (const Cut& c : cuts) (c.atStart ? begins_ : ends_).push_back(c);
        const auto byPlace = [](const Cut& a, const Cut& b) { return a.at < b.at; };
        std::stable_sort(ends_.begin(), ends_.end(), byPlace);
        std::stable_sort(begins_.begin(), begins_.end(), byPlace);
        openFrom_.assign(ends_.size(), npos);
    }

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
    void goOn(int node, std::size_t start);
    void found(std::size_t start, std::size_t end);
    void openAtCuts(std::size_t pos, const std::vector<Thread>& now);
    void readFromBefore(std::size_t pos);
    void forget();
    bool alnumBefore(std::size_t pos);
    bool alnumAfter(std::size_t pos);

    const Secret::Pattern& p_;
    std::string_view text_;
    std::vector<Cut> ends_, begins_;      // the cuts where a text ends, and where one begins
    std::size_t cut_ = 0, startCut_ = 0;  // the first of each not passed yet
    std::vector<std::size_t> openFrom_;   // by end: the earliest reading open there
    EscapeReader reader_;
    std::vector<Waiting> waiting_;  // by place, within reach of the one read now
    std::size_t count_ = 0;         // threads waiting
    std::uint64_t round_ = 0;       // a found secret ends a round: what waited is dropped
    Starts starts_;
    std::optional<Span> best_;  // the earliest reading of the whole secret so far, the longest there
    std::vector<Thread> reading_, read_;  // within the pieces of one character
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

// Threads that read a character on: it may draw as several pieces, read
// one after another; one that draws nothing is passed over, or read where
// the secret holds it.
void Search::step(std::size_t pos, const std::vector<Unit>& units, const std::vector<Thread>& now, bool startHere) {
    std::optional<bool> standsFree;  // nothing written right before pos continues the secret's first word
    for (const Unit& u : units) {
        if (drawsNothing(u.c))
            for (const Thread& t : now) wait(u.end, t.node, t.start);
        const Pieces pieces = drawnPieces(u.c);
        for (std::size_t k = 0; k < pieces.size; ++k) {
            const char32_t f = pieces.c[k];
            const bool blank = isBlank(f), last = k + 1 == pieces.size;
            const std::vector<Thread>& reading = k == 0 ? now : reading_;
            read_.clear();
            auto advance = [&](int node, std::size_t start) {
                for (const Edge& e : p_.edges[node]) {
                    if (!p_.takes(e, blank, f)) continue;
                    if (p_.accepting[e.to]) found(start, u.end);
                    if (p_.edges[e.to].empty()) continue;
                    if (last) wait(u.end, e.to, start);
                    else goOn(e.to, start);
                }
            };
            for (const Thread& t : reading) advance(t.node, t.start);
            const auto startsWith = [&](const Edge& e) { return p_.takes(e, blank, f); };
            if (startHere && std::any_of(p_.edges[0].begin(), p_.edges[0].end(), startsWith)) {
                if (p_.wholeFirst && !standsFree) standsFree = !alnumBefore(pos);
                if (!p_.wholeFirst || *standsFree) advance(0, pos);
            }
            reading_.swap(read_);
        }
    }
}

// A thread within a character's pieces; of two at one node the earlier goes on.
void Search::goOn(int node, std::size_t start) {
    for (Thread& t : read_) {
        if (t.node != node) continue;
        t.start = std::min(t.start, start);
        return;
    }
    read_.push_back({node, start});
}

void Search::found(std::size_t start, std::size_t end) {
    if (p_.wholeLast && alnumAfter(end)) return;
    // Read from where a text begins cut off: only once it reads into what is
    // shown (a reading that begins right there counts only then too, which
    // changes nothing that shows).
    const auto cut = std::lower_bound(begins_.begin(), begins_.end(), start,
                                      [](const Cut& c, std::size_t at) { return c.at < at; });
    if (cut != begins_.end() && cut->at == start && end <= cut->shown) return;
    if (!best_ || start < best_->begin || (start == best_->begin && end > best_->end)) best_ = Span{start, end};
}

// Threads that wait at a cut may go on beyond it; so may those that wait
// a little before it where a written form begins that the cut broke off.
void Search::openAtCuts(std::size_t pos, const std::vector<Thread>& now) {
    while (cut_ < ends_.size() && ends_[cut_].at < pos) ++cut_;
    const bool formBegins = pos < text_.size() && (text_[pos] == '%' || text_[pos] == '&' || text_[pos] == '\\');
    for (std::size_t k = cut_; k < ends_.size() && ends_[k].at <= pos + EscapeReader::longestReading; ++k) {
        if (pos != ends_[k].at && !formBegins) continue;
        for (const Thread& t : now)
            if (t.start < ends_[k].shown) openFrom_[k] = std::min(openFrom_[k], t.start);
    }
}

// Where a text begins cut off, what came before may have been any part of
// the secret: a reading goes on from every place within it.
void Search::readFromBefore(std::size_t pos) {
    while (startCut_ < begins_.size() && begins_[startCut_].at == pos) ++startCut_;
    for (std::size_t node = 1; node < p_.edges.size(); ++node)
        if (!p_.edges[node].empty()) wait(pos, int(node), pos);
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
        while (startCut_ < begins_.size() && begins_[startCut_].at < pos) ++startCut_;
        const std::size_t nextStart = startCut_ < begins_.size() ? begins_[startCut_].at : npos;
        if (count_ == 0 && !best_) {
            while (pos < n && !mayStart(pos) && pos != nextStart) ++pos;
            if (pos >= n) break;
        }
        if (pos == nextStart) readFromBefore(pos);
        now.clear();
        take(pos, now);
        if (!now.empty() && cut_ < ends_.size()) openAtCuts(pos, now);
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
    if (std::all_of(openFrom_.begin(), openFrom_.end(), [](std::size_t from) { return from == npos; })) return spans;
    // The readings open at cuts join the places found.
    for (std::size_t k = 0; k < ends_.size(); ++k)
        if (openFrom_[k] != npos) spans.push_back({openFrom_[k], ends_[k].at});
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::vector<Span> merged;
    for (const Span& span : spans) {
        if (!merged.empty() && span.begin < merged.back().end) merged.back().end = std::max(merged.back().end, span.end);
        else merged.push_back(span);
    }
    return merged;
}

}  // namespace

namespace {

// Makes the automaton of a secret: its nodes and edges, and steps that
// read nothing (a character of the secret that draws nothing), which are
// then folded into the edges.
class Builder {
public:
    explicit Builder(Secret::Pattern& p) : p_(p) { fresh(); }

    int fresh() {
        p_.edges.emplace_back();
        skips_.emplace_back();
        return int(p_.edges.size() - 1);
    }
    void edge(int from, bool blank, char32_t c, int to) {
        auto& list = p_.edges[std::size_t(from)];
        for (const Edge& e : list)
            if (e.blank == blank && e.c == c && e.to == to) return;
        list.push_back({blank, c, to});
    }
    void skip(int from, int to) { skips_[std::size_t(from)].push_back(to); }

    // A letter from node to next, also as several in another case ("ß" as
    // "SS"), and as "_" where a file name cannot hold it.
    void letter(int node, char32_t f, int next, bool fileName) {
        edge(node, false, f, next);
        if (fileName && cleanedInFileNames(f)) edge(node, false, '_', next);
        for (auto convert : {g_utf8_strup, g_utf8_strdown}) {
            const auto other = spelled(f, convert);
            if (other.size() < 2) continue;
            int from = node;
            for (std::size_t k = 0; k + 1 < other.size(); ++k) {
                const int middle = fresh();
                edge(from, false, other[k], middle);
                from = middle;
            }
            edge(from, false, other.back(), next);
        }
    }

    // Marks on one letter, from node to next: those of one class in their
    // order, those of different classes in any order (a node for each count
    // read of each class), or, where that takes too many nodes, in the
    // order given.
    void marks(int node, const std::vector<char32_t>& run, int next) {
        std::vector<int> classes;
        std::vector<std::vector<char32_t>> byClass;
        for (const char32_t m : run) {
            const auto it = std::find(classes.begin(), classes.end(), markClass(m));
            if (it == classes.end()) {
                classes.push_back(markClass(m));
                byClass.push_back({m});
            } else {
                byClass[std::size_t(it - classes.begin())].push_back(m);
            }
        }
        std::size_t states = 1;
        for (const auto& list : byClass) states = std::min(states * (list.size() + 1), mostOrders + 1);
        if (byClass.size() < 2 || states > mostOrders) {
            for (std::size_t k = 0; k < run.size(); ++k) {
                const int to = k + 1 == run.size() ? next : fresh();
                edge(node, false, run[k], to);
                node = to;
            }
            return;
        }
        // State s counts, digit by digit, the marks read of each class.
        std::vector<std::size_t> radix(byClass.size(), 1);
        for (std::size_t k = 1; k < byClass.size(); ++k) radix[k] = radix[k - 1] * (byClass[k - 1].size() + 1);
        std::vector<int> nodes(states);
        nodes[0] = node;
        nodes[states - 1] = next;
        for (std::size_t s = 1; s + 1 < states; ++s) nodes[s] = fresh();
        for (std::size_t s = 0; s < states; ++s)
            for (std::size_t k = 0; k < byClass.size(); ++k) {
                const std::size_t read = s / radix[k] % (byClass[k].size() + 1);
                if (read < byClass[k].size()) edge(nodes[s], false, byClass[k][read], nodes[s + radix[k]]);
            }
    }

    // Each node takes the edges of the nodes it reaches by skips, and
    // accepts where one of them is the end.
    void finish(int end) {
        const std::size_t n = p_.edges.size();
        p_.accepting.assign(n, 0);
        for (std::size_t from = n; from-- > 0;) {  // skips lead forward only
            for (const int to : skips_[from]) {
                for (const Edge& e : std::vector<Edge>(p_.edges[std::size_t(to)])) edge(int(from), e.blank, e.c, e.to);
                if (p_.accepting[std::size_t(to)]) p_.accepting[from] = 1;
            }
            if (int(from) == end) p_.accepting[from] = 1;
        }
    }

private:
    Secret::Pattern& p_;
    std::vector<std::vector<int>> skips_;
};

}  // namespace

Secret::Secret(std::string_view secret, bool whole, Rendering rendering) : pattern_(std::make_unique<Pattern>()) {
    Pattern& p = *pattern_;
    const auto chars = drawnPieces(secret);
    // What draws nothing is passed over, and blanks at either end are left
    // out, unless the secret is nothing else: then it is read as it is.
    auto edgeOf = [](char32_t c) { return isBlank(c) || drawsNothing(c); };
    std::size_t first = 0, last = chars.size();
    while (first < last && edgeOf(chars[first])) ++first;
    while (last > first && edgeOf(chars[last - 1])) --last;
    const bool drawn = first < last;
    if (!drawn) first = 0, last = chars.size();

    Builder build(p);
    int node = 0;
    for (std::size_t i = first; i < last; ++i) {
        const char32_t c = chars[i];
        if (drawn && drawsNothing(c)) {
            const int next = build.fresh();
            build.skip(node, next);
            if (rendering == Rendering::fileName && cleanedInFileNames(c)) build.edge(node, false, '_', next);
            node = next;
            continue;
        }
        if (drawn && isBlank(c)) {
            while (i + 1 < last && edgeOf(chars[i + 1])) ++i;
            const int run = build.fresh();
            build.edge(node, true, 0, run);
            build.edge(run, true, 0, run);
            node = run;
            continue;
        }
        if (drawn && markClass(c) != 0) {
            std::vector<char32_t> run{c};
            while (i + 1 < last && markClass(chars[i + 1]) != 0 && !drawsNothing(chars[i + 1]))
                run.push_back(chars[++i]);
            const int next = build.fresh();
            build.marks(node, run, next);
            node = next;
            continue;
        }
        const int next = build.fresh();
        build.letter(node, c, next, rendering == Rendering::fileName);
        node = next;
    }
    build.finish(node);
    if (node == 0) return;  // nothing to find
    p.empty = false;
    // Whether it stands whole is told by its first and last letter, not by
    // the marks on it.
    std::size_t lastLetter = last - 1;
    while (lastLetter > first && markClass(chars[lastLetter]) != 0) --lastLetter;
    p.wholeFirst = whole && isAlnum(chars[first]);
    p.wholeLast = whole && isAlnum(chars[lastLetter]);
    for (const char b : {'%', '&', '\\', '+'}) p.starts[static_cast<unsigned char>(b)] = true;
    for (int b = 0xC0; b < 0x100; ++b) p.starts[b] = true;  // any other character
    for (char32_t b = 0; b < 0x80; ++b)
        for (const Edge& e : p.edges[0])
            if (p.takes(e, isBlank(b), folded(b))) p.starts[b] = true;
}

Secret::~Secret() = default;
Secret::Secret(Secret&&) noexcept = default;
Secret& Secret::operator=(Secret&&) noexcept = default;

std::vector<Span> Secret::find(std::string_view text, const std::vector<Cut>& cuts) const {
    if (pattern_->empty) return {};
    return Search(*pattern_, text, cuts).run();
}

}  // namespace kv::WrittenForms
