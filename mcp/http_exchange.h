// What the MCP endpoint answers on the HTTP level: the checks a request must
// pass before its body reaches the JSON-RPC handler, and the exact bytes of a
// response. No sockets here, so the rules can be tested and fuzzed directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "mcp/http_request.h"

namespace kv {

// A request is either refused at once with a status (and no body) or its
// JSON-RPC message goes on to the handler.
struct Admission {
    int status = 0;         // set when the request is answered at once
    Json message;           // the decoded object otherwise
    std::string token;      // the rest of the path after "/mcp/" or "/vask/"
    bool vask = false;      // the cluster path
    bool admitted() const { return status == 0; }
};

Admission admitRequest(const HttpRequest& request, std::string_view secret);

// The header "authorization" is "Bearer " followed by the secret. The
// endpoint looks at it as soon as a head is complete: a request without it
// is answered 401 then, before its body is read.
bool authorised(const std::map<std::string, std::string>& headers, std::string_view secret);

// The reason phrase of a status code ("OK" for codes outside the table).
std::string_view reasonPhrase(int status);

// Status line, Content-Length, Connection: close, the content type only when
// there is a body, the blank line, then the body.
std::string httpResponse(int status, const std::optional<std::string>& body = std::nullopt);

// Compares two secrets in time that depends only on their lengths.
bool secretsEqual(std::string_view given, std::string_view expected);

// JSON-RPC bodies deeper than this are refused: serialising and copying the
// value recurses once per level.
inline constexpr int kMaxJsonDepth = 512;
// Parses a JSON-RPC body: an object or an array at the top, nothing else,
// nested at most kMaxJsonDepth deep. std::nullopt when it is none of that.
std::optional<Json> parseJsonBody(std::string_view body);

}  // namespace kv
