// Clients without the secret that keep their connections to the MCP
// endpoint open as long as they can: each sends a request line, then one
// header line a second, and opens a new connection at once when the
// endpoint closes its own. Shared by the endpoint's tests and benchmarks.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace kv::test {

class SlowClients {
public:
    SlowClients(int port, int n);
    ~SlowClients();
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;
    // How often a closed connection was opened again.
    int reopened() const { return reopened_.load(); }

private:
    int open();
    void run();

    int port_;
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::atomic<int> reopened_{0};
    std::thread thread_;
};

}  // namespace kv::test
