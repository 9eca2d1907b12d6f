// A plain TCP client for byte-level tests of the MCP endpoint.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::test {

class RawClient {
public:
    explicit RawClient(int port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // The port of this end; 0 when not connected.
    int localPort() const;
    // Sends everything; false when the peer has gone.
    bool send(std::string_view bytes);
    // Ends the sending side (the server sees the peer finish).
    void finishSending();
    // Everything until the server closes, or until the time is up.
    std::string readUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // True when the server closed (EOF or reset) within the time.
    bool closedWithin(std::chrono::milliseconds limit);
    // Whether any byte arrives within the time (consumes nothing).
    bool dataWithin(std::chrono::milliseconds limit);
    bool sawReset() const { return reset_; }

private:
    int fd_ = -1;
    bool reset_ = false;
};

// "POST <path> HTTP/1.1" with the given headers (each "Name: value") and body.
std::string postRequest(std::string_view path, std::string_view body, std::string_view headers);

// One whole exchange on a new connection: send, read to the close.
std::string exchange(int port, std::string_view request);

}  // namespace kv::test
