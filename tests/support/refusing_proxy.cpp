/*
 * Gives the test HTTP server a handler that answers 502, and filters the CONNECT targets out of
 * the requests the server recorded.
 */
#include "support/refusing_proxy.h"

namespace kv::test {

RefusingProxy::RefusingProxy() {
    server_.handleOthers([](const HttpRequest&) {
        return HttpResponse{.status = 502, .contentType = "text/plain", .body = "no way out"};
    });
}

std::vector<std::string> RefusingProxy::tunnels() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests())
        if (r.method == "CONNECT") out.push_back(r.target);
    return out;
}

}  // namespace kv::test
