// Connections to a running program's endpoint that show the secret and then
// never finish their request: each holds one of the program's file handles
// until it goes, so a test can leave the program only a few.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "support/kalvorine_client.h"
#include "support/raw_client.h"

namespace kv::test {

class HeldConnections {
public:
    explicit HeldConnections(KalvorineInstance& k) : k_(k) {}
    // Opens connections until the program, limited to `limit` handles, has
    // at most `spare` left; false when one is not taken in.
    bool leave(std::size_t limit, std::size_t spare);
    // Closes them all: the program gets their handles back.
    void release() { held_.clear(); }

private:
    KalvorineInstance& k_;
    std::vector<std::unique_ptr<RawClient>> held_;
};

}  // namespace kv::test
