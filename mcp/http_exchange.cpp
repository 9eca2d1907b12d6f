/*
 * Decides on a parsed request and builds the bytes of its answer. The connection checks the bearer
 * header by itself once a head is complete, and the full admission runs the same check again
 * before it looks at path, headers, method and body. The result is either a status to send at once
 * or a decoded object with its path token, which the connection passes on to the server. Nothing
 * here keeps state between calls.
 */
#include "mcp/http_exchange.h"

namespace kv {
namespace {

constexpr std::string_view kBrowserPrefix = "/mcp/";
constexpr std::string_view kClusterPrefix = "/vask/";

// Deepest nesting of arrays and objects, counted outside strings.
int nestingDepth(std::string_view s) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : s) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > deepest) deepest = depth;
            // One level past the limit settles the answer, so the rest of the body is not scanned.
            if (deepest > kMaxJsonDepth) return deepest;
            break;
        case ']':
        case '}': --depth; break;
        default: break;
        }
    }
    return deepest;
}

}  // namespace

std::string_view reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    default: return "OK";
    }
}

std::string httpResponse(int status, const std::optional<std::string>& body) {
    std::string out;
    // 120 is only an estimate for the head; a longer one just makes the string grow.
    out.reserve(120 + (body ? body->size() : 0));
    out += "HTTP/1.1 ";
    out += std::to_string(status);
    out += ' ';
    out += reasonPhrase(status);
    out += "\r\nContent-Length: ";
    out += std::to_string(body ? body->size() : 0);
    out += "\r\nConnection: close\r\n";
    if (body) out += "Content-Type: application/json\r\n";
    out += "\r\n";
    if (body) out += *body;
    return out;
}

bool secretsEqual(std::string_view given, std::string_view expected) {
    // A length mismatch sets a bit that the loop can never clear, since it only ORs into diff. The
    // loop has no early exit, and positions past the end of the given text count as 0.
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        diff |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
    }
    return diff == 0;
}

std::optional<Json> parseJsonBody(std::string_view body) {
    if (nestingDepth(body) > kMaxJsonDepth) return std::nullopt;
    auto json = parseJson(body);
    if (!json || !(json->is_object() || json->is_array())) return std::nullopt;
    return json;
}

bool authorised(const std::map<std::string, std::string>& headers, std::string_view secret) {
    // The lookup needs the lower-cased names that the request reader stores. "Bearer " must match
    // exactly, case and single space included.
    auto auth = headers.find("authorization");
    std::string expected = "Bearer ";
    expected += secret;
    return auth != headers.end() && secretsEqual(auth->second, expected);
}

// The first failing check decides the status, so the order matters: a request without the secret
// gets 401 whatever else is wrong with it.
Admission admitRequest(const HttpRequest& req, std::string_view secret) {
    Admission a;
    const bool vask = req.path.starts_with(kClusterPrefix);

    if (!authorised(req.headers, secret)) {
        a.status = 401;
        return a;
    }
    if (!vask && !req.path.starts_with(kBrowserPrefix)) {
        a.status = 401;
        return a;
    }
    // The header's presence is enough; its value is not looked at.
    if (req.headers.contains("origin")) {
        a.status = 403;
        return a;
    }
    if (req.negativeLength) {
        a.status = 400;
        return a;
    }
    // Answered here with 200 and no body, so admitted() is false although nothing was refused.
    if (req.method == "DELETE") {
        a.status = 200;
        return a;
    }
    if (req.method != "POST") {
        a.status = 405;
        return a;
    }
    auto message = parseJsonBody(req.body);
    // parseJsonBody also lets arrays through; here only an object passes, so a batch gets 400.
    if (!message || !message->is_object()) {
        a.status = 400;
        return a;
    }
    a.message = std::move(*message);
    a.vask = vask;
    // Status stays 0, which marks the request as admitted. "/mcp/abc" gives the token "abc".
    a.token = req.path.substr(vask ? kClusterPrefix.size() : kBrowserPrefix.size());
    return a;
}

}  // namespace kv
