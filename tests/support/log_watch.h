// Counts the warnings and criticals GLib and GTK log while it lives, as they
// would reach a user's terminal: a widget used after it was freed shows up
// here long before it crashes.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace kv::test {

class LogWatch {
public:
    LogWatch();
    ~LogWatch();
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    const std::vector<std::string>& messages() const { return messages_; }

private:
    static void record(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self);

    GLogFunc previous_ = nullptr;
    gpointer previousData_ = nullptr;
    std::vector<std::string> messages_;
};

}  // namespace kv::test
