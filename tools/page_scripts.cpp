/*
 * Looks up script sources among the resources linked into the program and keeps a copy of each one
 * it has found. A name's first lookup fills the cache that later ones answer from, while listing
 * the names reads the resource folder anew and leaves the cache alone.
 */
#include "tools/page_scripts.h"

#include <gio/gio.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace kv::PageScripts {
namespace {

constexpr const char* folder = "/de/vep/kalvorine/scripts/";

// Read once per script; the scripts never change while the program runs.
std::map<std::string, std::string, std::less<>>& loaded() {
    // Never deleted, so references handed out by source stay valid even while static objects are
    // destroyed at exit.
    static auto* cache = new std::map<std::string, std::string, std::less<>>();
    return *cache;
}

}  // namespace

const std::string& source(std::string_view name) {
    auto& cache = loaded();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const std::string path = folder + std::string(name) + ".js";
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) throw std::out_of_range("no page script " + std::string(name));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Copied by size before the bytes are released; adding further scripts does not move a
    // std::map entry, so the returned reference holds.
    auto& text = cache.emplace(std::string(name), std::string(data, size)).first->second;
    g_bytes_unref(bytes);
    return text;
}

std::vector<std::string> names() {
    std::vector<std::string> list;
    char** children = g_resources_enumerate_children(folder, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    // A folder that cannot be listed gives null, and the result is then an empty list.
    for (char** c = children; c && *c; ++c) {
        std::string file = *c;
        if (file.size() > 3 && file.ends_with(".js")) list.push_back(file.substr(0, file.size() - 3));
    }
    g_strfreev(children);
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace kv::PageScripts
