#include "core/downloads.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>

#include "base/text.h"
#include "base/url.h"
#include "core/typed_passwords.h"
#include "core/web_config.h"

namespace kv {
namespace {

constexpr const char* fallbackName = "Download";
// A file name holds 255 bytes: this leaves room for " <counter>".
constexpr std::size_t nameBytes = 240;
constexpr std::size_t extensionBytes = 16;  // with its dot

// The last non-empty path segment of a URL, percent-decoded.
std::string lastPathComponent(const std::string& url) {
    auto parts = parseUrl(url);
    if (!parts) return {};
    std::string path = parts->path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    std::string segment = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (gchar* decoded = g_uri_unescape_string(segment.c_str(), nullptr)) {
        segment = decoded;
        g_free(decoded);
    }
    return segment;
}

// The engine reports a download as finished also when the server closed the
// connection before the announced length had arrived. A compressed answer
// announces its compressed size, so only an uncompressed one can be judged.
bool endedEarly(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response) return false;
    const guint64 announced = webkit_uri_response_get_content_length(response);
    if (announced == 0) return false;
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        const char* encoding = soup_message_headers_get_one(headers, "Content-Encoding");
        if (encoding && g_ascii_strcasecmp(encoding, "identity") != 0) return false;
    }
    return webkit_download_get_received_data_length(download) < announced;
}

}  // namespace

Downloads& Downloads::shared() {
    static Downloads* list = [] {
        auto* d = new Downloads(userFolder());
        d->followEngine();
        return d;
    }();
    return *list;
}

std::filesystem::path Downloads::userFolder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

Downloads::Downloads(std::filesystem::path folder) : folder_(std::move(folder)) {}

Downloads::~Downloads() {
    engine_.disconnect();
    for (auto& [download, tracked] : tracked_) {
        g_signal_handlers_disconnect_by_data(download, this);
        g_object_unref(download);
    }
}

void Downloads::followEngine() {
    if (!engine_.connected())
        engine_ = WebConfig::downloadStarted().connect([this](WebKitDownload* d) { track(d); });
}

Uuid Downloads::track(WebKitDownload* download) {
    if (auto it = tracked_.find(download); it != tracked_.end()) return it->second.id;
    std::string name;
    if (WebKitURIRequest* request = webkit_download_get_request(download))
        if (const char* uri = webkit_uri_request_get_uri(request)) name = lastPathComponent(uri);
    DownloadItem item;
    item.name = name.empty() ? fallbackName : name;
    const Uuid id = item.id;
    items.modify([&](std::vector<DownloadItem>& list) { list.insert(list.begin(), std::move(item)); });
    tracked_[WEBKIT_DOWNLOAD(g_object_ref(download))] = Tracked{id, std::nullopt};
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), this);
    g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(onProgress), this);
    g_signal_connect(download, "failed", G_CALLBACK(onFailed), this);
    g_signal_connect(download, "finished", G_CALLBACK(onFinished), this);
    return id;
}

std::int64_t Downloads::active() const {
    return std::count_if(items->begin(), items->end(), [](const DownloadItem& i) { return !i.done && !i.failed; });
}

void Downloads::clearFinished() {
    items.modify([](std::vector<DownloadItem>& list) {
        std::erase_if(list, [](const DownloadItem& i) { return i.done || i.failed; });
    });
}

std::string Downloads::bareName(std::string_view suggested) {
    auto slash = suggested.rfind('/');
    std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
    if (name.empty() || name == "." || name == "..") return fallbackName;
    if (name.size() <= nameBytes) return name;
    // Shortened before its extension, at a character boundary; an extension
    // too long to be one is cut with the rest.
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > extensionBytes)
        return graphemePrefixWithinBytes(name, nameBytes);
    const std::string extension = name.substr(dot);
    return graphemePrefixWithinBytes(std::string_view(name).substr(0, dot), nameBytes - extension.size()) + extension;
}

std::filesystem::path Downloads::freeDestination(const std::string& name) const {
    // Base and extension are split once: "a.tar.gz" counts up as "a.tar 2.gz";
    // a leading dot (".profile") starts no extension.
    std::string base = name, extension;
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    auto taken = [&](const std::filesystem::path& p) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(p, ec))) return true;
        // Names already given to running downloads count as taken.
        return std::any_of(tracked_.begin(), tracked_.end(), [&](const auto& t) { return t.second.reserved == p; });
    };
    std::filesystem::path candidate = folder_ / name;
    for (int n = 2; taken(candidate); ++n)
        candidate = folder_ / (base + " " + std::to_string(n) + (extension.empty() ? "" : "." + extension));
    return candidate;
}

void Downloads::change(WebKitDownload* download, const std::function<void(DownloadItem&)>& edit) {
    auto it = tracked_.find(download);
    if (it == tracked_.end()) return;
    const Uuid id = it->second.id;
    auto list = items.get();
    auto item = std::find_if(list.begin(), list.end(), [&](const DownloadItem& i) { return i.id == id; });
    if (item == list.end()) return;  // cleared from the list meanwhile
    edit(*item);
    items.set(std::move(list));
}

void Downloads::release(WebKitDownload* download) {
    auto it = tracked_.find(download);
    if (it == tracked_.end()) return;
    g_signal_handlers_disconnect_by_data(download, this);
    tracked_.erase(it);
    g_object_unref(download);
}

gboolean Downloads::onDecideDestination(WebKitDownload* download, char* suggested, Downloads* self) {
    std::error_code ec;
    std::filesystem::create_directories(self->folder_, ec);  // a failure shows as a failed download
    // The engine has written the signs no file name holds as "_": a typed
    // password in the name is replaced in that rendering too.
    const auto destination = self->freeDestination(bareName(TypedPasswords::redactFileName(suggested ? suggested : "")));
    if (auto it = self->tracked_.find(download); it != self->tracked_.end()) it->second.reserved = destination;
    self->change(download, [&](DownloadItem& item) {
        item.name = destination.filename().string();
        item.file = destination;
    });
    webkit_download_set_destination(download, destination.c_str());
    return TRUE;
}

void Downloads::onProgress(WebKitDownload* download, void*, Downloads* self) {
    const double progress = webkit_download_get_estimated_progress(download);
    self->change(download, [&](DownloadItem& item) {
        if (!item.done && !item.failed) item.progress = progress;
    });
}

void Downloads::onFailed(WebKitDownload* download, void*, Downloads* self) {
    self->change(download, [](DownloadItem& item) {
        if (!item.done) item.failed = true;
    });
    if (auto it = self->tracked_.find(download); it != self->tracked_.end()) it->second.reserved.reset();
}

void Downloads::onFinished(WebKitDownload* download, Downloads* self) {
    // The engine reports the end of a failed download as well: it stays failed.
    const bool cut = endedEarly(download);
    self->change(download, [cut](DownloadItem& item) {
        if (item.failed) return;
        if (cut) {
            item.failed = true;
            return;
        }
        item.done = true;
        item.progress = 1.0;
    });
    self->release(download);
}

}  // namespace kv
