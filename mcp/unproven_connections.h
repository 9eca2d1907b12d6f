// The endpoint's connections that have not yet shown the secret, oldest first.
// When every slot is taken and another connection waits, the oldest of them
// gives its slot up, so that a request with the secret always gets in however
// many connections without it are held open. Shared by the listener's thread
// and the connections' threads.
#pragma once

#include <chrono>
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
    using Clock = std::chrono::steady_clock;

    // A connection accepted later than this may still be sending its head:
    // until then it keeps its slot.
    static constexpr std::chrono::milliseconds kGrace{1000};

    struct Entry {
        std::weak_ptr<HttpConnection> connection;
        IoLoop* loop = nullptr;
        Clock::time_point accepted;
    };

    // A connection just accepted; its number orders it by age.
    std::uint64_t add(std::weak_ptr<HttpConnection> connection, IoLoop& loop, Clock::time_point accepted);
    // It showed the secret or closed; removing it twice does no harm.
    void remove(std::uint64_t number);
    // Takes out the oldest connection accepted at or before the moment given.
    std::optional<Entry> takeOldest(Clock::time_point acceptedBy);
    // When the oldest was accepted, if there is one.
    std::optional<Clock::time_point> oldest() const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t next_ = 0;
};

}  // namespace kv
