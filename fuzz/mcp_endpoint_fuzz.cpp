// Feeds arbitrary bytes to the MCP endpoint's request reader, its request
// checks and its JSON-RPC handler, as a connection would deliver them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "agents/activity_lines.h"
#include "base/json.h"
#include "mcp/http_exchange.h"
#include "mcp/http_request.h"
#include "mcp/json_rpc.h"
#include "mcp/tool_lists.h"
#include "mcp/tool_results.h"
#include "tools/tool_catalogue.h"
#include "tools/vask/vask_tools.h"

namespace {

constexpr std::string_view kSecret = "00112233445566778899aabbccddeeff";

// What the endpoint does with one message: the answer's bytes.
void answer(const kv::Json& message, bool vask) {
    auto outcome = kv::readRpcMessage(message, vask);
    if (outcome.toolCall) {
        // Stands in for the tool: its activity line and a failure result.
        std::string line = kv::Tools::describe(outcome.toolCall->name, outcome.toolCall->arguments);
        outcome.answer = kv::rpcResult(outcome.id, kv::Tools::err(line));
        outcome.toolCall.reset();
    }
    std::optional<std::string> body;
    if (outcome.answered()) body = kv::rpcAnswerText(outcome);
    kv::httpResponse(body ? 200 : 202, body);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kv::setToolLists(kv::Tools::definitions(), kv::VaskTools::definitions());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The bytes as a connection's stream, split where the first byte says.
    std::size_t step = size ? (data[0] % 64) + 1 : 1;
    kv::HttpRequestReader reader;
    std::optional<kv::HttpRequest> request;
    for (std::size_t at = 0; at < size && !request; at += step) {
        auto piece = bytes.substr(at, step);
        reader.append(piece.data(), piece.size());
        request = reader.parse();
    }
    // Feeding in pieces must not change the result.
    auto whole = kv::parseHttpRequest(bytes);
    if (bool(whole) != bool(request) ||
        (whole && (whole->body != request->body || whole->headers != request->headers)))
        __builtin_trap();
    if (request) {
        auto admission = kv::admitRequest(*request, kSecret);
        if (admission.admitted()) answer(admission.message, admission.vask);
        else kv::httpResponse(admission.status);
    }

    // The bytes as a POST body that passed the checks.
    if (auto message = kv::parseJsonBody(bytes); message && message->is_object()) {
        answer(*message, false);
        answer(*message, true);
    }
    return 0;
}
