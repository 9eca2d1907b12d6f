/*
 * Sorts a JSON-RPC message into one of three outcomes: a ready answer, a marker for the tool list,
 * or a tool call for the caller to run. Reading and answering are separate steps, and the tool
 * list is fetched only in the second. The vask flag travels with the outcome, because it selects
 * which list is sent.
 */
#include "mcp/json_rpc.h"

#include "mcp/tool_lists.h"

namespace kv {
namespace {

constexpr const char* kDefaultProtocolVersion = "2025-06-18";

// A missing member and one of the wrong type look the same to the caller: both give the empty
// string.
std::string stringMember(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json objectMember(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_object() ? *it : Json::object();
}

Json rpcError(const Json& id, int code, const std::string& message) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

}  // namespace

Json rpcResult(const Json& id, Json result) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

RpcOutcome readRpcMessage(const Json& message, bool vask) {
    RpcOutcome out;
    if (!message.is_object()) return out;
    auto idIt = message.find("id");
    // The empty outcome has neither answer nor tool call. Only a missing "id" counts as a
    // notification; an explicit null is answered with a null id.
    if (idIt == message.end()) return out;
    out.id = *idIt;

    const std::string method = stringMember(message, "method");
    const Json params = objectMember(message, "params");

    if (method == "initialize") {
        // Any string the client sends is echoed back unchecked; the default serves only when there
        // is none.
        auto version = params.find("protocolVersion");
        Json result = {
            {"protocolVersion", version != params.end() && version->is_string() ? *version : Json(kDefaultProtocolVersion)},
            {"capabilities", {{"tools", Json::object()}}},
            {"serverInfo", {{"name", vask ? "vask" : "kalvorine"}, {"version", "1.0"}}},
        };
        out.answer = rpcResult(out.id, std::move(result));
    } else if (method == "ping") {
        out.answer = rpcResult(out.id, Json::object());
    } else if (method == "tools/list") {
        out.toolList = true;
        out.vask = vask;
    } else if (method == "tools/call") {
        out.toolCall = ToolCallRequest{stringMember(params, "name"), objectMember(params, "arguments")};
    } else {
        // -32601 is JSON-RPC's code for an unknown method. A message without a usable "method"
        // also ends here, with an empty name.
        out.answer = rpcError(out.id, -32601, "Unbekannte Methode " + method);
    }
    return out;
}

Json rpcAnswer(const RpcOutcome& outcome) {
    if (outcome.toolList) {
        auto lists = toolLists();
        return rpcResult(outcome.id, {{"tools", outcome.vask ? lists->cluster : lists->browser}});
    }
    // An outcome without an answer, such as a tool call, gives a null value.
    return outcome.answer.value_or(Json());
}

std::string rpcAnswerText(const RpcOutcome& outcome) {
    if (!outcome.toolList) return dumpJson(rpcAnswer(outcome));
    // The same bytes as serialising the whole answer (keys in sorted order).
    auto lists = toolLists();
    // This reference points into lists, which must stay in scope until the text is built.
    const std::string& tools = outcome.vask ? lists->clusterText : lists->browserText;
    // Mirrors rpcResult() by hand, so a change to the envelope there has to be made here too. An
    // id of 7 starts the text with {"id":7,"jsonrpc":"2.0".
    std::string text = "{\"id\":" + dumpJson(outcome.id) + ",\"jsonrpc\":\"2.0\",\"result\":{\"tools\":";
    // The 2 is for the closing braces, so appending a long list needs just one allocation.
    text.reserve(text.size() + tools.size() + 2);
    text += tools;
    text += "}}";
    return text;
}

}  // namespace kv
