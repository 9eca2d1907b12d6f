// The download list: every file the web engine downloads, page-started or
// started by the program, lands in the user's Downloads folder under a name
// that overwrites nothing, with its progress and outcome observable.
#pragma once

#include <glib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/sigc++.h>

#include "base/observed.h"
#include "base/uuid.h"

typedef struct _WebKitDownload WebKitDownload;

namespace kv {

struct DownloadItem {
    Uuid id = Uuid::random();
    std::string name;  // from the request, then the destination's file name
    std::optional<std::filesystem::path> file;  // once the destination is decided
    double progress = 0;
    bool done = false;
    bool failed = false;

    bool operator==(const DownloadItem&) const = default;
};

class Downloads {
public:
    // The list of the process, on the user's Downloads folder; it takes every
    // download that either web context starts.
    static Downloads& shared();
    // The Downloads folder: the desktop's, else ~/Downloads.
    static std::filesystem::path userFolder();

    // A list that places files in folder; tests make their own.
    explicit Downloads(std::filesystem::path folder);
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // Newest first.
    Observed<std::vector<DownloadItem>> items;

    // Adopts a download: adds its item at the front and follows it. A download
    // that is followed already keeps its item. Answers the item's id.
    Uuid track(WebKitDownload* download);
    // Follows every download that the web contexts start from now on.
    void followEngine();
    // Items neither done nor failed.
    std::int64_t active() const;
    // Removes the done and failed items; running ones stay in their order.
    void clearFinished();

    // A name a server suggested, reduced to a bare file name: its last path
    // component; "", "." and ".." become "Download". A name over 240 bytes
    // is shortened at a character boundary, keeping its extension, so that
    // a counter still fits the 255 bytes of a file name.
    static std::string bareName(std::string_view suggested);

private:
    struct Tracked {
        Uuid id;
        std::optional<std::filesystem::path> reserved;
    };

    static gboolean onDecideDestination(WebKitDownload*, char* suggested, Downloads*);
    static void onProgress(WebKitDownload*, void*, Downloads*);
    static void onFailed(WebKitDownload*, void* error, Downloads*);
    static void onFinished(WebKitDownload*, Downloads*);

    // A destination in the folder that no file and no running download has.
    std::filesystem::path freeDestination(const std::string& name) const;
    void change(WebKitDownload* download, const std::function<void(DownloadItem&)>& edit);
    void release(WebKitDownload* download);

    std::filesystem::path folder_;
    std::map<WebKitDownload*, Tracked> tracked_;  // each holds a reference
    sigc::connection engine_;
};

}  // namespace kv
