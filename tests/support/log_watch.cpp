/*
 * Installs itself as GLib's default log handler while it lives, keeps warnings and criticals as
 * "domain: message" strings, and passes what it receives on to GLib's own handler.
 */
#include "support/log_watch.h"

namespace kv::test {

LogWatch::LogWatch() { previous_ = g_log_set_default_handler(record, this); }

LogWatch::~LogWatch() { g_log_set_default_handler(previous_, previousData_); }

void LogWatch::record(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
    auto* self = static_cast<LogWatch*>(data);
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL))
        self->messages_.push_back(std::string(domain ? domain : "") + ": " + (message ? message : ""));
    g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace kv::test
