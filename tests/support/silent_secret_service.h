// A Secret Service that takes every call and never answers, as one stuck
// behind an unlock prompt does, and a way to point new keyring connections at it.
#pragma once

#include <gio/gio.h>

#include <string>

namespace kv::test {

// A name on the session bus whose owner swallows every method call.
class SilentService {
public:
    SilentService();
    ~SilentService();
    SilentService(const SilentService&) = delete;
    SilentService& operator=(const SilentService&) = delete;
    const std::string& name() const { return name_; }

private:
    GDBusConnection* conn_ = nullptr;
    std::string name_;
};

// Points keyring connections opened meanwhile at another bus name.
class BusNameOverride {
public:
    explicit BusNameOverride(const std::string& name);
    ~BusNameOverride();
};

}  // namespace kv::test
