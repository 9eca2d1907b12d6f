/*
 * Gives test processes and single cases private directories, and reads files and /proc to measure
 * processes: handles, limits, children and memory. The program's data directory and log path are
 * process-wide overrides, set by the environment before the first test and, for the data
 * directory, again by DataDirTest.
 */
#include "support/test_env.h"

#include <glib.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files.h"
#include "core/log.h"
#include "mcp/tool_lists.h"
#include "platform/file_handles.h"
#include "tools/tool_catalogue.h"
#include "tools/vask/vask_tools.h"

namespace kv::test {
namespace {
std::filesystem::path programDir;
}

void bindToolLists() { setToolLists(Tools::definitions(), VaskTools::definitions()); }

void PrivateDirsEnvironment::SetUp() {
    // mkdtemp writes the chosen name into its argument, so the template must be a writable array.
    char tmpl[] = "/tmp/kv-test-XXXXXX";
    programDir = mkdtemp(tmpl);
    Files::overrideDirForTesting(programDir / "data");
    Log::overridePathForTesting(programDir / "Kalvorine.log");
}

void PrivateDirsEnvironment::TearDown() {
    // With an error code the removal cannot throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(programDir, ec);
}

std::filesystem::path logPath() { return programDir / "Kalvorine.log"; }

TempDir::TempDir() {
    char tmpl[] = "/tmp/kv-case-XXXXXX";
    path_ = mkdtemp(tmpl);
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away rights on its directory; without them the removal could not list
    // or empty it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
}

void DataDirTest::SetUp() { Files::overrideDirForTesting(dir_.path()); }

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // A file that cannot be opened reads as an empty string, which callers here meet when a
    // process has gone.
    return ss.str();
}

void writeFile(const std::filesystem::path& p, const std::string& contents) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::size_t openFilesOf(int pid) {
    std::size_t n = 0;
    // For a process that has gone or may not be read, the error ends the loop and the count is
    // what was reached, 0 if the folder would not open.
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
         it.increment(error))
        ++n;
    return n;
}

std::vector<pid_t> webProcessesOf(pid_t program) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the folders named by a number are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end between the listing and this read; its stat is then empty, has no
        // parentheses and is passed over.
        const std::string stat = readFile(entry.path() / "stat");
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        // The kernel cuts process names to 15 characters, so "WebKitWebProcess" appears without
        // its last letter.
        if (parent == program && comm.starts_with("WebKitWebProces")) found.push_back(std::stoi(name));
    }
    return found;
}

FewHandles::FewHandles(std::size_t spare) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    // With 40 handles open and 5 spare the soft limit becomes 45. The hard limit stays as it was,
    // which lets the destructor raise the soft one again.
    low.rlim_cur = openFileHandles() + spare;
    limit = low.rlim_cur;
    setrlimit(RLIMIT_NOFILE, &low);
}

FewHandles::~FewHandles() { setrlimit(RLIMIT_NOFILE, &saved_); }

std::string softFileLimitOf(int pid) {
    std::istringstream limits(readFile("/proc/" + std::to_string(pid) + "/limits"));
    const std::string name = "Max open files";
    for (std::string line; std::getline(limits, line);) {
        if (!line.starts_with(name)) continue;
        // The soft limit is the first column after the name, the hard one the second. It stays
        // text because it can also be "unlimited".
        std::istringstream fields(line.substr(name.size()));
        std::string soft;
        fields >> soft;
        return soft;
    }
    return "";
}

namespace {

// A figure of /proc/self/status in MiB.
double statusMiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) / 1024;
    return 0;
}

}  // namespace

double peakGrowthMiB(const std::function<void()>& work) {
    // Free heap memory goes back to the system first; otherwise the work could reuse it and its
    // growth would not show.
    malloc_trim(0);
    // The temporary stream is closed at the end of this statement, so the reset has reached the
    // kernel before the next reading.
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const double before = statusMiB("VmRSS");
    work();
    // Starting at 100 MiB with a peak of 130 gives 30, even if the work has freed everything by
    // now.
    return statusMiB("VmHWM") - before;
}

}  // namespace kv::test
