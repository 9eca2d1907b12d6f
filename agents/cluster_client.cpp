/*
 * Holds one process-wide client path that callers may reassign, and tests the file found there.
 */
#include "agents/cluster_client.h"

#include <glib.h>

namespace kv::VaskTools {

std::string& clientPath() {
    static std::string path = "/usr/local/bin/vask";
    return path;
}

bool clientAvailable() {
    const auto& path = clientPath();
    // Two calls, because g_file_test with combined flags is true as soon as one of them holds.
    return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) && g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE);
}

}  // namespace kv::VaskTools
