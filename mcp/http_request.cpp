/*
 * Assembles one request from bytes that arrive in arbitrary pieces. The connection appends what it
 * read and calls parse() after each read. The first stage looks for the blank line and parses the
 * head once, the second waits until the body has its announced length. The parsed head is kept
 * between calls, so the connection can check headers before the body is there.
 */
#include "mcp/http_request.h"

#include <limits>
#include <vector>

#include "base/text.h"

namespace kv {
namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";

// Plain ASCII names take the short path; only names with other bytes need the general conversion.
std::string lowerName(std::string_view name) {
    bool ascii = true;
    for (unsigned char c : name) ascii = ascii && c < 0x80;
    if (!ascii) return lowercased(name);
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Yields at least one element, also for empty text, so front() is valid for the caller. The lines
// are views into the text and must not outlive it.
std::vector<std::string_view> splitAtCRLF(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find("\r\n", start);
        if (at == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
}

// The head up to (not including) the blank line: request line and headers.
// The method stays empty when the request line has fewer than two words.
HttpRequest parseHead(std::string_view rawHead) {
    // The lines and words below point into this string, so it must stay alive until they are
    // copied into req.
    std::string head = validUtf8(rawHead);
    auto lines = splitAtCRLF(head);

    std::vector<std::string_view> words;
    std::string_view first = lines.front();
    // Runs of spaces count as one separator: "POST  /mcp/x HTTP/1.1" gives three words. The third
    // is never looked at.
    for (std::size_t p = 0; p < first.size();) {
        auto space = first.find(' ', p);
        if (space == std::string_view::npos) space = first.size();
        if (space > p) words.push_back(first.substr(p, space - p));
        p = space + 1;
    }
    HttpRequest req;
    if (words.size() >= 2) {
        req.method = std::string(words[0]);
        req.path = std::string(words[1]);
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto colon = lines[i].find(':');
        if (colon == std::string_view::npos) continue;
        // Only the first colon splits, so "Host: a:1" keeps "a:1" as its value. When a name
        // repeats, the last line wins.
        req.headers[lowerName(lines[i].substr(0, colon))] = trimBlanks(lines[i].substr(colon + 1));
    }
    return req;
}

}  // namespace

// "+5" gives 5 and "-5" gives -5; a lone sign or an empty value gives std::nullopt.
std::optional<std::int64_t> parseContentLength(std::string_view v) {
    std::size_t i = 0;
    bool negative = false;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        negative = v[0] == '-';
        i = 1;
    }
    if (i == v.size()) return std::nullopt;
    // Accumulate as a negative number so that the minimum fits.
    std::int64_t n = 0;
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    for (; i < v.size(); ++i) {
        char c = v[i];
        if (c < '0' || c > '9') return std::nullopt;
        int d = c - '0';
        // Tests before multiplying, because signed overflow is undefined. Division rounds toward
        // zero, which makes the bound exact: with n at -922337203685477580, the digit 8 still
        // reaches the minimum and 9 is refused.
        if (n < (lo + d) / 10) return std::nullopt;
        n = n * 10 - d;
    }
    if (negative) return n;
    // The minimum has no positive counterpart, so negating it would overflow.
    if (n == lo) return std::nullopt;
    return -n;
}

// Returns std::nullopt both while bytes are missing and when the request line is unusable;
// unusable() tells the two apart.
std::optional<HttpRequest> HttpRequestReader::parse() {
    if (yielded_) return std::nullopt;
    if (!head_) {
        auto at = std::string_view(buffer_).find(kBlankLine, scanFrom_);
        if (at == std::string_view::npos) {
            // The blank line may begin in the last three bytes.
            scanFrom_ = buffer_.size() < 3 ? 0 : buffer_.size() - 3;
            return std::nullopt;
        }
        head_ = parseHead(std::string_view(buffer_).substr(0, at));
        headEnd_ = at + kBlankLine.size();
        usable_ = !head_->method.empty();
        // A missing or unreadable length counts as 0, so the request is complete as soon as its
        // head is.
        std::int64_t length = 0;
        if (auto it = head_->headers.find("content-length"); it != head_->headers.end())
            length = parseContentLength(it->second).value_or(0);
        if (length < 0) {
            head_->negativeLength = true;
            length = 0;
        }
        bodyLength_ = std::size_t(length);
    }
    // More bytes can never make an unusable request line usable.
    if (!usable_ || buffer_.size() - headEnd_ < bodyLength_) return std::nullopt;
    HttpRequest req = std::move(*head_);
    // Moving from the optional leaves it engaged; without the reset headers() would point at an
    // emptied head.
    head_.reset();
    yielded_ = true;
    // Takes exactly the announced length; bytes after it stay in the buffer and yield no second
    // request.
    req.body = buffer_.substr(headEnd_, bodyLength_);
    return req;
}

std::map<std::string, std::string> HttpRequestReader::headersSoFar() const {
    if (head_) return {};
    // Cutting at the last CR LF drops a line still in transit, so a half-received header value is
    // never taken for a whole one.
    const auto lastLine = std::string_view(buffer_).rfind("\r\n");
    if (lastLine == std::string_view::npos) return {};
    return parseHead(std::string_view(buffer_).substr(0, lastLine)).headers;
}

std::optional<HttpRequest> parseHttpRequest(std::string_view bytes) {
    HttpRequestReader reader;
    reader.append(bytes.data(), bytes.size());
    return reader.parse();
}

}  // namespace kv
