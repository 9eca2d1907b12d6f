// The endpoint's connections that have not yet shown the secret, oldest
// first. They never keep a connection with the secret out: every arriving
// connection is taken once its first bytes are here (a silent one after a
// moment), and when they are at their own limit the oldest of them makes
// way for the new one. Shared by the listener's thread
// and the connections' threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kv {

class HttpConnection;
struct IoLoop;

class UnprovenConnections {
public:
    // The number of a connection that showed the secret when it arrived.
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);

    struct Entry {
        std::weak_ptr<HttpConnection> connection;
        IoLoop* loop = nullptr;
    };

    // A connection just accepted; its number orders it by age.
    std::uint64_t add(std::weak_ptr<HttpConnection> connection, IoLoop& loop);
    // It showed the secret or closed; removing it twice does no harm.
    void remove(std::uint64_t number);
    // Takes out the oldest connection, if there is one.
    std::optional<Entry> takeOldest();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t next_ = 0;
};

}  // namespace kv
