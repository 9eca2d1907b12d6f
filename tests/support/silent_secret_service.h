// A Secret Service that takes every call and never answers, as one stuck
// behind an unlock prompt does, and a way to point new keyring connections at it.
#pragma once

#include <string>

#include "support/bus_service.h"

namespace kv::test {

// A name on the session bus whose owner swallows every method call.
class SilentService : public BusService {
public:
    SilentService();
};

// Points keyring connections opened meanwhile at another bus name.
class BusNameOverride {
public:
    explicit BusNameOverride(const std::string& name);
    ~BusNameOverride();
};

}  // namespace kv::test
