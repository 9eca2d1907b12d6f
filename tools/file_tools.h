// Files between the web and the user's computer: download fetches an
// address through the tab's own web view (its cookies apply) into the
// download list; upload_file hands a file to the page's file chooser.
#pragma once

#include <chrono>
#include <memory>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

Task<Json> download(Call call, std::shared_ptr<BrowserTab> tab);
Task<Json> uploadFile(Call call, std::shared_ptr<BrowserTab> tab);

// How long download watches its item before it reports it as still running.
std::chrono::milliseconds downloadWatchLimit();
void setDownloadWatchLimitForTesting(std::chrono::milliseconds limit);

}  // namespace kv::Tools
