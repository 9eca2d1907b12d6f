// A proxy for https addresses that reaches no server: it answers every
// CONNECT with 502 Bad Gateway, as a proxy does whose way out is broken.
#pragma once

#include <string>
#include <vector>

#include "support/http_server.h"

namespace kv::test {

class RefusingProxy {
public:
    RefusingProxy();

    // "http://127.0.0.1:<port>", as https_proxy names it.
    std::string url() const { return server_.url(""); }
    // The targets ("host:port") of the CONNECTs so far, in arrival order.
    std::vector<std::string> tunnels() const;

private:
    HttpServer server_;
};

}  // namespace kv::test
