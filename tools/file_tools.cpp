#include "tools/file_tools.h"

#include <webkit2/webkit2.h>

#include <algorithm>

#include "core/downloads.h"
#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/page_tools.h"
#include "tools/tool_args.h"

namespace kv::Tools {
namespace {

using namespace std::chrono_literals;

constexpr auto pollPause = 300ms;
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

}  // namespace

std::chrono::milliseconds downloadWatchLimit() { return watchLimit; }
void setDownloadWatchLimitForTesting(std::chrono::milliseconds limit) { watchLimit = limit; }

Task<Json> download(Call call, std::shared_ptr<BrowserTab> tab) {
    const std::string url = stringArg(call.args, "url").value_or("");
    if (!downloadable(url)) throw ToolError("Keine gültige Adresse.");
    auto& list = Downloads::shared();
    WebKitWebView* view = web(*tab);

    WebKitDownload* started = webkit_web_view_download_uri(view, url.c_str());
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

}  // namespace kv::Tools
