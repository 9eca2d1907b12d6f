#include "tools/file_tools.h"

#include <webkit2/webkit2.h>

#include <pwd.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "base/address_forms.h"
#include "core/downloads.h"
#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/agent_pointer.h"
#include "tools/element_target.h"
#include "tools/input.h"
#include "tools/input_events.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/tool_args.h"

namespace kv::Tools {
namespace {

using namespace std::chrono_literals;

constexpr auto pollPause = 300ms;
// How long a click has to make the page ask for its file chooser.
constexpr auto chooserWait = 800ms;
std::chrono::milliseconds watchLimit = 120s;

// An absolute address whose scheme, as written, begins with "http".
bool downloadable(const std::string& url) {
    if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) return false;
    return url.substr(0, url.find(':')).starts_with("http");
}

const DownloadItem* findItem(const std::vector<DownloadItem>& items, const Uuid& id) {
    auto it = std::find_if(items.begin(), items.end(), [&](const DownloadItem& i) { return i.id == id; });
    return it == items.end() ? nullptr : &*it;
}

// The path with a leading "~" or "~user" turned into that home folder, as
// the shell would.
std::string expandedPath(const std::string& path) {
    if (!path.starts_with("~")) return path;
    const auto slash = path.find('/');
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string rest = slash == std::string::npos ? "" : path.substr(slash);
    if (user.empty()) return g_get_home_dir() + rest;
    if (const passwd* account = getpwnam(user.c_str())) return account->pw_dir + rest;
    return path;
}

}  // namespace

std::chrono::milliseconds downloadWatchLimit() { return watchLimit; }
void setDownloadWatchLimitForTesting(std::chrono::milliseconds limit) { watchLimit = limit; }

Task<Json> download(Call call, std::shared_ptr<BrowserTab> tab) {
    const std::string url = stringArg(call.args, "url").value_or("");
    if (!downloadable(url)) throw ToolError("Keine gültige Adresse.");
    auto& list = Downloads::shared();
    WebKitWebView* view = liveView(*tab);

    WebKitDownload* started = webkit_web_view_download_uri(view, normalAddress(url).c_str());
    if (!started) throw ToolError("Download startete nicht.");
    // The item this call started, by its id: the user may add or clear rows
    // of the list meanwhile.
    const Uuid id = list.track(started);
    g_object_unref(started);
    if (!findItem(list.items.get(), id)) throw ToolError("Download startete nicht.");

    const auto deadline = std::chrono::steady_clock::now() + watchLimit;
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline)
            co_return txt("Download läuft noch (siehe Downloads).");
        if (const DownloadItem* item = findItem(list.items.get(), id)) {
            if (item->failed) co_return txt("Download fehlgeschlagen.");
            if (item->done) co_return txt("Gespeichert: " + (item->file ? item->file->string() : item->name));
        }
        co_await sleepFor(pollPause);
    }
}

Task<Json> uploadFile(Call call, std::shared_ptr<BrowserTab> tab) {
    WebKitWebView* view = liveView(*tab);
    const Input::detail::ViewHold hold(view);
    const std::string path = expandedPath(stringArg(call.args, "path").value_or(""));
    std::error_code ec;
    using Kind = std::filesystem::file_type;
    const Kind kind = std::filesystem::status(path, ec).type();
    if (path.empty() || kind == Kind::not_found || kind == Kind::none) throw ToolError("Datei gibt es nicht: " + path);
    // A pipe, a device or a socket would hold the page that reads it (a pipe
    // until someone writes to it): only files and folders go to the page.
    if (kind != Kind::regular && kind != Kind::directory)
        throw ToolError("Das ist keine Datei, sondern z. B. eine Pipe oder ein Gerät – nicht hochgeladen: " + path);
    auto file = std::filesystem::absolute(path, ec).lexically_normal();
    if (!file.has_filename()) file = file.parent_path();  // a folder written with a closing "/"
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!uri) throw ToolError("Datei gibt es nicht: " + path);
    tab->pendingUpload = std::vector<std::string>{uri};
    g_free(uri);

    // Armed for this call only: the page's next file chooser after it is the
    // user's own again.
    try {
        const Target target = co_await point(call.args, tab, std::string());
        co_await showPointer(tab, view, target.point);
        tab->agentClicks.set(tab->agentClicks.get() + 1);
        co_await Input::click(view, target.point, 1, 0);
        co_await sleepFor(chooserWait);
    } catch (...) {
        tab->pendingUpload.reset();
        throw;
    }
    const bool unanswered = std::exchange(tab->pendingUpload, std::nullopt).has_value();
    Json content = txt(unanswered
                           ? "Es ging kein Dateiauswahl-Dialog auf – anderes Element (z. B. „Datei auswählen“) probieren."
                           : "Datei " + file.filename().string() + " gewählt.");
    Json blocks = co_await look(tab);
    for (auto& block : blocks) content.push_back(std::move(block));
    co_return content;
}

}  // namespace kv::Tools
