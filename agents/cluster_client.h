// Where the cluster's command-line client lives. The cluster tools exist for
// a helper only while this file exists and is executable.
#pragma once

#include <string>

namespace kv::VaskTools {

// The cluster client; tests point it elsewhere.
std::string& clientPath();
// Whether the client exists and is executable, tested anew at each call.
bool clientAvailable();

}  // namespace kv::VaskTools
