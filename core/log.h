// The diagnostic log: one line per event, "<ISO 8601 UTC> <message>".
#pragma once

#include <filesystem>
#include <string_view>

namespace kv {

struct Log {
    // $XDG_STATE_HOME/Kalvorine/Kalvorine.log
    static const std::filesystem::path& url();
    // Appends one line; any thread; never fails towards the caller. The folder
    // is not created here (the application creates it at start).
    static void write(std::string_view message);
    // Creates the log's folder; called once at start.
    static void prepareFolder();

    static void overridePathForTesting(const std::filesystem::path& path);
};

}  // namespace kv
