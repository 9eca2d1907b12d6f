// A data folder of a benchmark's own under /tmp, made the program's data
// folder while it lives and removed afterwards.
#pragma once

#include <glib.h>

#include <filesystem>

#include "core/files.h"

namespace kv::bench {

struct DataFolder {
    DataFolder() {
        char templ[] = "/tmp/kv-bench-XXXXXX";
        path = g_mkdtemp(templ);
        Files::overrideDirForTesting(path);
    }
    ~DataFolder() { std::filesystem::remove_all(path); }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
    std::filesystem::path path;
};

}  // namespace kv::bench
