// The tool definitions that "tools/list" answers with on each path. The
// program hands them in at launch, before the endpoint starts; until then
// both lists are empty.
#pragma once

#include <memory>
#include <string>

#include "base/json.h"

namespace kv {

struct ToolLists {
    Json browser = Json::array();
    Json cluster = Json::array();
    // The same lists as compact JSON text, made once.
    std::string browserText = "[]";
    std::string clusterText = "[]";
};

// Replaces the lists; any thread.
void setToolLists(Json browser, Json cluster);
// The lists in force. A caller's copy stays valid however long it is held,
// also while the process ends.
std::shared_ptr<const ToolLists> toolLists();

}  // namespace kv
