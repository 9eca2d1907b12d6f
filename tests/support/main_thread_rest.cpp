/*
 * Reads the main thread's CPU time from /proc and samples it about every 50 ms, until one stretch
 * shows a low enough share of a core or the deadline passes.
 */
#include "support/main_thread_rest.h"

#include <unistd.h>

#include <deque>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_env.h"

namespace kv::test {

std::chrono::milliseconds mainThreadTime(pid_t pid) {
    const std::string id = std::to_string(pid);
    const std::string stat = readFile("/proc/" + id + "/task/" + id + "/stat");
    // The program's name stands in parentheses and may itself contain one, so the last closing one
    // marks its end.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::chrono::milliseconds(-1);
    // After the name: state, then fields 4 to 13, then utime and stime in clock ticks.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 13; ++i) fields >> field;
    long long user = 0, system = 0;
    fields >> user >> system;
    const long ticks = sysconf(_SC_CLK_TCK);
    // At 100 ticks a second, 30 user and 7 system ticks give 370 ms.
    return std::chrono::milliseconds((user + system) * 1000 / ticks);
}

bool comesToRest(pid_t pid, std::chrono::milliseconds within, double share, std::chrono::milliseconds stretch) {
    using Clock = std::chrono::steady_clock;
    struct Sample {
        Clock::time_point at;
        std::chrono::milliseconds used;
    };
    const auto deadline = Clock::now() + within;
    std::deque<Sample> samples{{Clock::now(), mainThreadTime(pid)}};
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Sample now{Clock::now(), mainThreadTime(pid)};
        if (now.used.count() < 0) return false;
        // The latest sample that lies a whole stretch back.
        while (samples.size() > 1 && now.at - samples[1].at >= stretch) samples.pop_front();
        const Sample& then = samples.front();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now.at - then.at);
        // With the defaults, 500 ms of elapsed time must have cost less than 100 ms of CPU time.
        if (elapsed >= stretch && double((now.used - then.used).count()) < share * double(elapsed.count())) return true;
        samples.push_back(now);
    }
    return false;
}

}  // namespace kv::test
