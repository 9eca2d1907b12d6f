/*
 * Stores the program's data files in one folder and keeps trying when a write fails. save() and
 * writeAtomic() write through writeFile(); bytes that did not reach the disk are kept in memory
 * per path, and a timer on the main loop calls retryFailedWrites() until none are left. read()
 * answers a file only if it parses, and moves one it cannot use out of the way through
 * keepAside().
 */
#include "core/files.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <map>
#include <mutex>

#include "core/log.h"

namespace kv {
namespace {

std::mutex dirMutex;
// Guarded by dirMutex; empty until dir() first needs it or a test sets it.
std::optional<std::filesystem::path> dataDir;

std::filesystem::path makeDir(std::filesystem::path p) {
    g_mkdir_with_parents(p.c_str(), 0700);
    return p;
}

// The reason of a failed write, or std::nullopt when it worked.
std::optional<std::string> writeFile(const std::filesystem::path& path, std::string_view bytes) {
    GError* error = nullptr;
    // This mode writes a new file and renames it over the old one, so a failed write leaves the
    // old contents whole.
    if (g_file_set_contents_full(path.c_str(), bytes.data(), gssize(bytes.size()), G_FILE_SET_CONTENTS_CONSISTENT,
                                 0600, &error))
        return std::nullopt;
    std::string reason = error ? error->message : "unbekannter Fehler";
    if (error) g_error_free(error);
    return reason;
}

// Files whose last write failed, with the bytes that still have to reach them.
// Their owners consider the data saved, so nothing else would write it again.
struct FailedWrites {
    std::mutex mutex;
    std::map<std::filesystem::path, std::string> pending;
    guint timer = 0;  // the retry timer on the main loop, 0 when none runs
    std::chrono::milliseconds interval = Files::retryInterval;
};

FailedWrites& failedWrites() {
    static auto* writes = new FailedWrites();  // timers may fire during exit
    return *writes;
}

gboolean retryFailedWrites(gpointer) {
    auto& f = failedWrites();
    std::map<std::filesystem::path, std::string> due;
    {
        std::lock_guard lock(f.mutex);
        // Works on a copy so that the slow writes run without the lock.
        due = f.pending;
    }
    for (const auto& [path, bytes] : due) {
        // writeFile() answers a reason on failure, so a value means the entry stays for the next
        // round.
        if (writeFile(path, bytes)) continue;
        bool written = false;
        {
            std::lock_guard lock(f.mutex);
            // A newer write of the file may have come in meanwhile.
            auto it = f.pending.find(path);
            if (it != f.pending.end() && it->second == bytes) {
                f.pending.erase(it);
                written = true;
            }
        }
        if (written) Log::write("Datei nachträglich gespeichert: " + path.filename().string());
    }
    // Looking for entries and clearing the timer happen under one lock, so a writeAtomic() that
    // fails now either leaves its entry to this timer or sees 0 and starts a new one.
    std::lock_guard lock(f.mutex);
    if (!f.pending.empty()) return G_SOURCE_CONTINUE;
    f.timer = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace

const std::filesystem::path& Files::dir() {
    std::lock_guard lock(dirMutex);
    if (!dataDir) dataDir = makeDir(std::filesystem::path(g_get_user_data_dir()) / "Kalvorine");
    return *dataDir;
}

void Files::overrideDirForTesting(const std::filesystem::path& path) {
    {
        std::lock_guard lock(dirMutex);
        dataDir = makeDir(path);
    }
    auto& f = failedWrites();
    std::lock_guard lock(f.mutex);
    // Bytes meant for the former folder must not be written later.
    f.pending.clear();
    if (f.timer) g_source_remove(f.timer);
    f.timer = 0;
}

void Files::overrideRetryIntervalForTesting(std::chrono::milliseconds interval) {
    auto& f = failedWrites();
    std::lock_guard lock(f.mutex);
    f.interval = interval;
    // A GLib timer keeps the interval it was made with, so a running one is replaced.
    if (f.timer) {
        g_source_remove(f.timer);
        f.timer = g_timeout_add(guint(interval.count()), retryFailedWrites, nullptr);
    }
}

bool Files::writeAtomic(const std::filesystem::path& path, std::string_view bytes) {
    auto failure = writeFile(path, bytes);
    auto& f = failedWrites();
    bool firstFailure = false;
    {
        std::lock_guard lock(f.mutex);
        if (!failure) {
            // Otherwise the next retry would put the older bytes over these.
            f.pending.erase(path);
            return true;
        }
        // Keeps only the newest bytes. inserted is true only if the path was not pending yet, so a
        // second failure in a row is not logged.
        auto [it, inserted] = f.pending.insert_or_assign(path, std::string(bytes));
        firstFailure = inserted;
        if (!f.timer) f.timer = g_timeout_add(guint(f.interval.count()), retryFailedWrites, nullptr);
    }
    // Once per failing file, not again while its retries fail.
    if (firstFailure) Log::write("Datei nicht gespeichert: " + path.filename().string() + " (" + *failure + ")");
    return false;
}

bool Files::writeOnce(const std::filesystem::path& path, std::string_view bytes) { return !writeFile(path, bytes); }

bool Files::writePending(const std::filesystem::path& path) {
    auto& f = failedWrites();
    std::lock_guard lock(f.mutex);
    return f.pending.contains(path);
}

void Files::save(const Json& value, std::string_view name) {
    std::string bytes;
    try {
        bytes = dumpJson(value);
    } catch (const Json::exception&) {
        // A value that cannot be dumped leaves the file as it was.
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
        // A missing file is no damage; one that exists but cannot be read is set aside, so that
        // the next save() does not overwrite it.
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
    // Takes the first free name, "a.json.defekt", then "a.json.defekt-2", "a.json.defekt-3", so
    // that a file set aside earlier is kept.
    for (int n = 2; std::filesystem::exists(target, ec); ++n)
        target = dir() / (std::string(name) + ".defekt-" + std::to_string(n));
    std::filesystem::rename(from, target, ec);
    if (!ec) Log::write("Unlesbare Datei beiseitegelegt: " + std::string(name) + " → " + target.filename().string());
}

}  // namespace kv
