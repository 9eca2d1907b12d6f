// The data folder and its JSON files.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace kv {

struct Files {
    // $XDG_DATA_HOME/Kalvorine, created (mode 0700) on first use.
    static const std::filesystem::path& dir();

    // Writes the value as compact JSON, atomically (temporary file and rename,
    // mode 0600). A failed write leaves the old file and is handled as
    // writeAtomic describes.
    static void save(const Json& value, std::string_view name);
    // The same for bytes that are already encoded; returns whether it worked.
    // A failed write is logged once (file name and reason) and its bytes are
    // kept: a timer on the main loop writes them as soon as writing works
    // again, unless a later write of the same file succeeds first.
    static bool writeAtomic(const std::filesystem::path& path, std::string_view bytes);
    // Writes the bytes once in the same way (atomically, mode 0600) and only
    // says whether it worked: no log line, no retry.
    static bool writeOnce(const std::filesystem::path& path, std::string_view bytes);
    // Whether a failed write of this file still waits for its retry.
    static bool writePending(const std::filesystem::path& path);

    // Reads and parses a file of the data folder. std::nullopt when it is
    // missing or cannot be read or parsed; a file that exists but cannot be
    // read or parsed is moved aside (see keepAside).
    static std::optional<Json> read(std::string_view name);

    // Reads a file and decodes it with decodeFn, which throws DecodeError on a
    // bad shape. A file that is present but unreadable is moved aside, so the
    // owner's next save cannot silently replace the user's data.
    template <class T, class F>
    static std::optional<T> load(std::string_view name, F decodeFn) {
        auto j = read(name);
        if (!j) return std::nullopt;
        try {
            return decodeFn(*j);
        } catch (const DecodeError&) {
        } catch (const Json::exception&) {
        }
        keepAside(name);
        return std::nullopt;
    }

    // Renames the file to name + ".defekt" (or ".defekt-2", ".defekt-3", …
    // when that is taken) and writes one log line.
    static void keepAside(std::string_view name);

    // How long a failed write waits before it is tried again.
    static constexpr std::chrono::milliseconds retryInterval{5000};

    // For tests: use another data folder from now on (failed writes that
    // still wait are forgotten).
    static void overrideDirForTesting(const std::filesystem::path& path);
    static void overrideRetryIntervalForTesting(std::chrono::milliseconds interval);
};

}  // namespace kv
