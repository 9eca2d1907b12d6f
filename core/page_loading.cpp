// How an address reaches a web view.
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "base/address_forms.h"
#include "base/text.h"
#include "base/url.h"
#include "core/tab.h"

namespace kv {
namespace {

// Local files of these kinds are opened as files; other UTF-8 text is shown as text.
constexpr std::array<std::string_view, 17> fileTypes = {"html", "htm", "xhtml", "pdf", "png", "jpg",
                                                        "jpeg", "gif", "svg", "webp", "heic", "mp4",
                                                        "mov", "m4v", "mp3", "m4a", "wav"};

std::string extensionOf(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lowercased(path.substr(dot + 1));
}

std::optional<std::string> readTextFile(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                        G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(file);
    if (!info) return std::nullopt;
    bool regular = g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR;
    goffset size = g_file_info_get_size(info);
    g_object_unref(info);
    if (!regular || size < 0 || std::uint64_t(size) >= BrowserTab::textSizeLimit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.size() >= BrowserTab::textSizeLimit || !isValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

BrowserTab::LoadKind BrowserTab::loadKind(const std::string& url, std::string* text) {
    if (urlScheme(url) != "file") return LoadKind::request;
    char* p = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    std::string path = p ? p : "";
    g_free(p);
    if (path.empty()) return LoadKind::file;
    auto ext = extensionOf(path);
    if (std::find(fileTypes.begin(), fileTypes.end(), ext) != fileTypes.end()) return LoadKind::file;
    auto bytes = readTextFile(path);
    if (!bytes) return LoadKind::file;
    if (text) *text = std::move(*bytes);
    return LoadKind::text;
}

void BrowserTab::open(const std::string& typed, WebKitWebView* view) {
    // A request takes its address as Latin-1: UTF-8 bytes beyond ASCII would
    // reach the server encoded twice. The normal form has none.
    const std::string url = normalAddress(typed);
    std::string text;
    switch (loadKind(url, &text)) {
        case LoadKind::request: {
            // The engine offers no time-out for a request: a server that
            // accepts and never answers keeps the page loading until it is
            // stopped (still after 200 s when tried).
            WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
            webkit_web_view_load_request(view, request);
            g_object_unref(request);
            break;
        }
        case LoadKind::text: {
            GBytes* bytes = g_bytes_new(text.data(), text.size());
            webkit_web_view_load_bytes(view, bytes, "text/plain", "utf-8", url.c_str());
            g_bytes_unref(bytes);
            break;
        }
        case LoadKind::file:
            webkit_web_view_load_uri(view, url.c_str());
            break;
    }
}

}  // namespace kv
