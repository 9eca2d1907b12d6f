/*
 * Brings a host into one stable ASCII form and decides from that form whether it may be shown in
 * Unicode. normalHost decodes escapes and runs IDNA, falling back to an escaped spelling when the
 * name is refused; shownHost expects its result. Showing goes the other way: encoded labels are
 * turned back into Unicode, then tested one by one with ICU's spoof checker, and a single doubtful
 * label keeps the whole host as it was. The converter, the checker and a cache of decisions are
 * shared by all calls.
 */
#include "base/host_forms.h"

#include <glib.h>
#include <unicode/uidna.h>
#include <unicode/uset.h>
#include <unicode/uspoof.h>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/drawn_characters.h"
#include "base/text.h"

namespace kv {
namespace {

// IDNA as the URL standard runs it.
const UIDNA* idna() {
    // Opened once, on first use, and kept for the life of the process; C++ makes this
    // initialization thread-safe.
    static const UIDNA* converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                   UIDNA_NONTRANSITIONAL_TO_UNICODE,
                               &status);
    }();
    return converter;
}

// What the URL standard does not check (no DNS lengths, no hyphen rules).
constexpr uint32_t notChecked = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

using Convert = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

// The name converted; false when IDNA finds it wrong.
bool convert(Convert how, std::string_view name, std::string& out) {
    if (!isValidUtf8(name)) return false;
    out.resize(name.size() * 4 + 16);
    // The first size is a guess. On overflow ICU returns the length it needs, so the second round
    // has room.
    for (int round = 0; round < 2; ++round) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t n = how(idna(), name.data(), int32_t(name.size()), out.data(), int32_t(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(std::size_t(n));
            continue;
        }
        // Errors in notChecked are masked out, so "a..b" passes despite its empty label, while any
        // other IDNA error refuses the name.
        if (U_FAILURE(status) || (info.errors & ~notChecked)) return false;
        out.resize(std::size_t(n));
        return true;
    }
    return false;
}

// The URL standard's forbidden domain code points, in ASCII.
bool forbiddenInDomain(unsigned char c) {
    return c <= 0x20 || c == 0x7f || std::strchr("#%/:<>?@[\\]^|", c) != nullptr;
}

// The characters normalHost leaves unescaped when IDNA refuses a name. '%' is not among them, so
// decoding the escaped spelling gives back the same bytes, apart from letter case.
bool keptInFailedHost(unsigned char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string decoded(std::string_view host) {
    std::string out;
    for (std::size_t i = 0; i < host.size(); ++i) {
        // An escape cut short at the end, such as "%4", stays as written. Decoded output is not
        // scanned again: "%2541" becomes "%41", not "A".
        if (host[i] == '%' && i + 2 < host.size() && g_ascii_isxdigit(host[i + 1]) && g_ascii_isxdigit(host[i + 2])) {
            out += char(g_ascii_xdigit_value(host[i + 1]) * 16 + g_ascii_xdigit_value(host[i + 2]));
            i += 2;
        } else {
            out += host[i];
        }
    }
    return out;
}

// Splits at each dot and keeps empty labels: "a.b." gives "a", "b" and "". The views point into
// host, which must outlive them.
std::vector<std::string_view> labels(std::string_view host) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t dot = host.find('.', start);
        out.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

const USpoofChecker* spoofChecker() {
    static const USpoofChecker* checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* c = uspoof_open(&status);
        uspoof_setChecks(c, USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS | USPOOF_CHAR_LIMIT,
                         &status);
        uspoof_setRestrictionLevel(c, USPOOF_HIGHLY_RESTRICTIVE);
        // The recommended set belongs to ICU and is frozen, so a thawed clone takes the hyphen.
        // The checker copies what it is given, so the clone can be closed.
        USet* allowed = uset_cloneAsThawed(uspoof_getRecommendedSet(&status));
        uset_add(allowed, '-');  // the hyphen of host names
        uspoof_setAllowedChars(c, allowed, &status);
        uset_close(allowed);
        return c;
    }();
    return checker;
}

bool readsAsAscii(std::string_view label) {
    UErrorCode status = U_ZERO_ERROR;
    std::string skeleton(label.size() * 4 + 16, '\0');
    int32_t n = uspoof_getSkeletonUTF8(spoofChecker(), 0, label.data(), int32_t(label.size()), skeleton.data(),
                                       int32_t(skeleton.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        skeleton.resize(std::size_t(n));
        n = uspoof_getSkeletonUTF8(spoofChecker(), 0, label.data(), int32_t(label.size()), skeleton.data(),
                                   int32_t(skeleton.size()), &status);
    }
    // A label that cannot be judged counts as reading like ASCII, which makes safeInUnicode refuse
    // it.
    if (U_FAILURE(status)) return true;
    skeleton.resize(std::size_t(n));
    for (unsigned char c : skeleton)
        if (c >= 0x80) return false;
    return true;
}

bool safeInUnicode(std::string_view label) {
    for (std::size_t pos = 0; pos < label.size();)
        if (WrittenForms::drawsNothing(nextCodePoint(label, pos))) return false;
    UErrorCode status = U_ZERO_ERROR;
    // The result is a bit set of the checks that failed; 0 means that the label passed them.
    const int32_t failed = uspoof_checkUTF8(spoofChecker(), label.data(), int32_t(label.size()), nullptr, &status);
    if (U_FAILURE(status) || failed != 0) return false;
    return !readsAsAscii(label);
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

static std::string decideShownHost(std::string_view normal);

std::string normalHost(std::string_view host) {
    if (host.starts_with('[')) {
        std::string out(host);
        for (char& c : out) c = g_ascii_tolower(c);
        return out;
    }
    const std::string name = decoded(host);
    std::string ascii;
    // A name can convert to nothing: a lone soft hyphen is mapped away by IDNA, and the code below
    // then writes it as "%C2%AD".
    if (convert(uidna_nameToASCII_UTF8, name, ascii) && !ascii.empty()) {
        bool allowed = true;
        // This has to look at the converted name, since IDNA can produce such characters itself:
        // the fullwidth solidus U+FF0F becomes "/".
        for (unsigned char c : ascii) allowed = allowed && !forbiddenInDomain(c);
        if (allowed) return ascii;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (keptInFailedHost(c)) {
            out += g_ascii_tolower(char(c));
            continue;
        }
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

bool isNormalHostValid(std::string_view normal) {
    if (normal.starts_with('[')) {
        // Something must stand between the brackets, so "[]" is not valid.
        if (normal.size() < 3 || !normal.ends_with(']')) return false;
        for (char c : normal.substr(1, normal.size() - 2))
            if (!g_ascii_isxdigit(c) && c != ':' && c != '.') return false;
        return true;
    }
    // forbiddenInDomain keeps '%' out of converted names, so one found here comes from the escapes
    // of a refused name.
    return !normal.empty() && normal.find('%') == std::string_view::npos;
}

std::string shownHost(std::string_view normal) {
    // Lists show the same few hosts again and again.
    static std::mutex lock;
    static std::unordered_map<std::string, std::string> known;
    {
        // The lock is released before the decision, so that slow ICU work does not hold up other
        // threads. Two threads may decide the same host at once; both reach the same answer, and
        // emplace keeps the first.
        std::lock_guard<std::mutex> held(lock);
        if (auto it = known.find(std::string(normal)); it != known.end()) return it->second;
    }
    std::string shown = decideShownHost(normal);
    std::lock_guard<std::mutex> held(lock);
    // Both limits bound the memory: the cache is emptied when it holds 512 hosts, and names longer
    // than 256 bytes are not stored.
    if (known.size() >= 512) known.clear();
    if (normal.size() <= 256) known.emplace(normal, shown);
    return shown;
}

static std::string decideShownHost(std::string_view normal) {
    bool encoded = false;
    // The size test comes first because a view has no terminator to stop the comparison at its
    // end.
    for (auto label : labels(normal))
        encoded = encoded || (label.size() >= 4 && g_ascii_strncasecmp(label.data(), "xn--", 4) == 0);
    if (!encoded || !isAscii(normal)) return std::string(normal);
    std::string unicode;
    if (!convert(uidna_nameToUnicodeUTF8, normal, unicode)) return std::string(normal);
    // ASCII labels need no test. For "xn--mnchen-3ya.de" only "münchen" is examined; its skeleton
    // keeps the mark U+0308 beyond ASCII, so the host shows as "münchen.de".
    for (auto label : labels(unicode))
        if (!isAscii(label) && !safeInUnicode(label)) return std::string(normal);
    return unicode;
}

}  // namespace kv
