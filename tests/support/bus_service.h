// A name of its own on the session bus, owned by a connection of its own
// whose filter answers (or swallows) the calls sent to that name.
#pragma once

#include <gio/gio.h>

#include <string>

namespace kv::test {

class BusService {
public:
    // The name is prefix + random hex. The filter runs on the connection's
    // thread and sees every message; data is handed to it unchanged.
    BusService(const std::string& prefix, GDBusMessageFilterFunction filter, gpointer data);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;
    const std::string& name() const { return name_; }

private:
    GDBusConnection* conn_ = nullptr;
    std::string name_;
};

}  // namespace kv::test
