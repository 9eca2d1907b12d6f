// An owner check that answers as the test says, and records what it was asked.
#pragma once

#include <string>
#include <vector>

#include "platform/owner_auth.h"

namespace kv::test {

class OwnerAuthDouble final : public OwnerAuth {
public:
    explicit OwnerAuthDouble(bool accept) : accept(accept) {}
    Task<bool> authenticate(std::string reason) override {
        reasons.push_back(std::move(reason));
        co_return accept;
    }

    bool accept;
    std::vector<std::string> reasons;
};

}  // namespace kv::test
