/*
 * Judges a bare scheme, without its colon, by a fixed list for the web view and by the desktop's
 * registered default application otherwise.
 */
#include "core/schemes.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/text.h"

namespace kv::Schemes {

bool opensInView(std::string_view scheme) {
    static constexpr std::array<std::string_view, 7> inView = {"http", "https", "about", "file",
                                                               "data", "blob", "javascript"};
    const std::string lower = lowercased(scheme);
    return std::find(inView.begin(), inView.end(), lower) != inView.end();
}

bool desktopOpens(std::string_view scheme) {
    GAppInfo* app = g_app_info_get_default_for_uri_scheme(lowercased(scheme).c_str());
    if (!app) return false;
    // Only its existence matters, so the reference is given back at once.
    g_object_unref(app);
    return true;
}

}  // namespace kv::Schemes
