/*
 * Holds one process-wide snapshot of the tool lists behind a mutex; setting them publishes a new
 * object, and readers keep the one they took.
 */
#include "mcp/tool_lists.h"

#include <mutex>

namespace kv {
namespace {

// Never destroyed: endpoint threads may still answer while the process ends.
struct Current {
    std::mutex mutex;
    std::shared_ptr<const ToolLists> lists = std::make_shared<const ToolLists>();
};

Current& current() {
    static Current* c = new Current();
    return *c;
}

}  // namespace

void setToolLists(Json browser, Json cluster) {
    auto lists = std::make_shared<ToolLists>();
    // The texts are made before the moves below empty the values, and before the lock, so readers
    // do not wait for the serialising.
    lists->browserText = dumpJson(browser);
    lists->clusterText = dumpJson(cluster);
    lists->browser = std::move(browser);
    lists->cluster = std::move(cluster);
    std::lock_guard lock(current().mutex);
    current().lists = std::move(lists);
}

std::shared_ptr<const ToolLists> toolLists() {
    std::lock_guard lock(current().mutex);
    return current().lists;
}

}  // namespace kv
