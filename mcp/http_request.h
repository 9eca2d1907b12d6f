// One HTTP/1.1 request of the MCP endpoint and the reader that assembles it
// from the bytes of a connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

struct HttpRequest {
    std::string method;                         // as sent
    std::string path;                           // as sent
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    // A content-length that is a negative integer; such a request has an
    // empty body and is refused.
    bool negativeLength = false;
};

// Collects the bytes of one connection and yields the first complete request.
// Feeding bytes in any split gives the same result as feeding them at once;
// the head is parsed once, not again on every read.
class HttpRequestReader {
public:
    void append(const char* data, std::size_t n) { buffer_.append(data, n); }
    // The first complete request, once its head and its whole body are here.
    std::optional<HttpRequest> parse();
    // Bytes received so far.
    std::size_t size() const { return buffer_.size(); }
    // The head's headers once its blank line has arrived (also when its
    // request line is unusable), until parse() yields the request.
    const std::map<std::string, std::string>* headers() const { return head_ ? &head_->headers : nullptr; }
    // The headers of the head's complete lines so far, while its blank line
    // has not arrived (for a head too long to be read to its end).
    std::map<std::string, std::string> headersSoFar() const;
    // The head has arrived and its request line has fewer than two words:
    // no bytes can ever complete this request.
    bool unusable() const { return head_ && !usable_; }

private:
    std::string buffer_;
    std::size_t scanFrom_ = 0;      // where the search for the blank line goes on
    std::size_t headEnd_ = 0;       // index after CR LF CR LF, 0 while not found
    bool usable_ = false;           // the request line has a method and a path
    bool yielded_ = false;          // one request per connection
    std::optional<HttpRequest> head_;
    std::size_t bodyLength_ = 0;
};

// Parses a whole buffer at once (what the reader yields after all of it).
std::optional<HttpRequest> parseHttpRequest(std::string_view bytes);

// The content-length value as the endpoint reads it: an optionally signed
// decimal integer; anything else (or one outside 64 bits) is std::nullopt.
std::optional<std::int64_t> parseContentLength(std::string_view value);

}  // namespace kv
