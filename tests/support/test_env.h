// Shared test helpers: a private data folder and log per test program.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kv::test {

// Hands the endpoint the program's tool lists, as the launch does.
void bindToolLists();

// Gives the test program its own data folder and log file under a temporary
// folder, so tests never touch the user's files.
class PrivateDirsEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// A fresh empty folder for one test, removed at its end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A test fixture with a fresh empty data folder.
class DataDirTest : public testing::Test {
protected:
    void SetUp() override;
    std::filesystem::path dataDir() const { return dir_.path(); }
    TempDir dir_;
};

std::string readFile(const std::filesystem::path& p);
// A process's soft limit on open files as /proc shows it ("unlimited" or a
// number); "" once the process has gone.
std::string softFileLimitOf(int pid);
// The file handles a process holds now; 0 once it has gone.
std::size_t openFilesOf(int pid);
// The program's web processes: its children named so.
std::vector<pid_t> webProcessesOf(pid_t program);

// While it lives, this process may open only a few more files.
class FewHandles {
public:
    explicit FewHandles(std::size_t spare);
    ~FewHandles();
    FewHandles(const FewHandles&) = delete;
    FewHandles& operator=(const FewHandles&) = delete;
    // The soft limit meanwhile.
    rlim_t limit = 0;

private:
    rlimit saved_{};
};
void writeFile(const std::filesystem::path& p, const std::string& contents);
// How far the process's resident peak grows while work runs, in MiB; what
// is free goes back to the system first.
double peakGrowthMiB(const std::function<void()>& work);
std::filesystem::path logPath();

}  // namespace kv::test
