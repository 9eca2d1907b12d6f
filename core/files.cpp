#include "core/files.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <mutex>

#include "core/log.h"

namespace kv {
namespace {

std::mutex dirMutex;
std::optional<std::filesystem::path> dataDir;

std::filesystem::path makeDir(std::filesystem::path p) {
    g_mkdir_with_parents(p.c_str(), 0700);
    return p;
}

}  // namespace

const std::filesystem::path& Files::dir() {
    std::lock_guard lock(dirMutex);
    if (!dataDir) dataDir = makeDir(std::filesystem::path(g_get_user_data_dir()) / "Kalvorine");
    return *dataDir;
}

void Files::overrideDirForTesting(const std::filesystem::path& path) {
    std::lock_guard lock(dirMutex);
    dataDir = makeDir(path);
}

bool Files::writeAtomic(const std::filesystem::path& path, std::string_view bytes) {
    GError* error = nullptr;
    gboolean ok = g_file_set_contents_full(path.c_str(), bytes.data(), gssize(bytes.size()),
                                           G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error);
    if (error) g_error_free(error);
    return ok;
}

void Files::save(const Json& value, std::string_view name) {
    std::string bytes;
    try {
        bytes = dumpJson(value);
    } catch (const Json::exception&) {
        return;
    }
    writeAtomic(dir() / std::string(name), bytes);
}

std::optional<Json> Files::read(std::string_view name) {
    auto path = dir() / std::string(name);
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
        bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        g_error_free(error);
        if (!missing) keepAside(name);
        return std::nullopt;
    }
    auto parsed = parseJson(std::string_view(contents, length));
    g_free(contents);
    if (!parsed) keepAside(name);
    return parsed;
}

void Files::keepAside(std::string_view name) {
    auto from = dir() / std::string(name);
    std::error_code ec;
    if (!std::filesystem::exists(from, ec)) return;
    auto target = dir() / (std::string(name) + ".defekt");
    for (int n = 2; std::filesystem::exists(target, ec); ++n)
        target = dir() / (std::string(name) + ".defekt-" + std::to_string(n));
    std::filesystem::rename(from, target, ec);
    if (!ec) Log::write("Unlesbare Datei beiseitegelegt: " + std::string(name) + " → " + target.filename().string());
}

}  // namespace kv
