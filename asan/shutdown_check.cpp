// Quits the MCP endpoint's process with SIGTERM while 8 clients keep sending
// "tools/list", "ping" and a tool call, round after round. Fails when the
// process reports a sanitizer error or does not exit with status 0, when an
// answer is anything but the whole expected one, or when a request sent after
// the process stopped its endpoint is answered.
//   asan_shutdown_check PROCESS ROUNDS
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. spawnChild copies the list, so the test's own
// environment stays unchanged.
extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string post(const std::string& secret, const std::string& body) {
    return "POST /mcp/check HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + secret +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The complete answer as the endpoint must send it. round compares it byte for byte, so the order
// of the headers and of the JSON keys counts. The ping body has 36 bytes and so needs
// "Content-Length: 36".
std::string ok200(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\nContent-Type: application/json\r\n\r\n" + body;
}

// The caller owns the returned socket and hands it to exchange, which closes it. -1 is an expected
// result once the endpoint has stopped listening.
int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    return -1;
}

// Sends the request and reads until the peer closes; "" when it closes or
// resets without a byte.
std::string exchange(int fd, const std::string& request) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 20 seconds apply to each wait, not to the whole answer. After a timeout the bytes
        // read so far are returned, so a cut-off answer fails the comparison in round.
        if (::poll(&p, 1, 20000) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, std::size_t(n));
    }
    ::close(fd);
    return got;
}

// One line from the process's standard output, or "" after the time.
std::string readLine(int fd, std::chrono::milliseconds limit) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + limit;
    char c;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Short waits let the loop look at the deadline again about every 100 ms.
        if (::poll(&p, 1, 100) <= 0) continue;
        // Reading single bytes leaves whatever follows the newline in the pipe for the next call;
        // round reads the port line and later "stopped" from the same pipe.
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return "";
}

struct Child {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::filesystem::path errors;
};

Child spawnChild(const char* program, const std::filesystem::path& folder) {
    Child child;
    child.errors = folder / "stderr.txt";
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. If the child held the write end
    // of its own input, it would never see that input end. The copies made by adddup2 on 0 and 1
    // stay open across the exec.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // A file takes a report of any length without anyone reading along, where a full pipe would
    // block the child. O_TRUNC empties it for each round, since the rounds share the folder.
    posix_spawn_file_actions_addopen(&actions, 2, child.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!std::string(*e).starts_with("XDG_STATE_HOME=")) env.push_back(*e);
    env.push_back("XDG_STATE_HOME=" + folder.string());
    std::vector<char*> envp;
    // Pointers are taken only once env is complete; a later push_back could move the strings and
    // leave them dangling.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&child.pid, program, &actions, nullptr, argv, envp.data()) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    child.in = in[1];
    child.out = out[0];
    return child;
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One round; the problems found, empty when there were none.
std::vector<std::string> round(const char* program, int number, const std::filesystem::path& folder) {
    std::vector<std::string> problems;
    Child child = spawnChild(program, folder);
    if (child.pid < 0) return {"the process does not start"};
    std::istringstream first(readLine(child.out, 60s));
    int port = 0;
    std::string secret;
    first >> port >> secret;
    if (!port) problems.push_back("the process does not report its port");

    const std::string requests[] = {
        post(secret, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"),
        post(secret, R"({"jsonrpc":"2.0","id":2,"method":"ping"})"),
        post(secret, R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"look","arguments":{}}})"),
    };
    // The tool list is learned from the running process before the signal; the other two answers
    // are fixed. Indexes match those of requests.
    std::string expected[] = {
        port ? exchange(connectTo(port), requests[0]) : "",
        ok200(R"({"id":2,"jsonrpc":"2.0","result":{}})"),
        ok200(R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"Unbekannte Sitzung.","type":"text"}],"isError":true}})"),
    };
    if (!expected[0].starts_with("HTTP/1.1 200 OK\r\n") || expected[0].size() < 10000)
        problems.push_back("no tool list before the signal: " + expected[0].substr(0, 200));

    std::atomic<bool> stopped{false}, done{false};
    std::atomic<int> whole{0}, none{0};
    std::mutex mutex;
    std::vector<std::thread> clients;
    for (int c = 0; c < 8 && problems.empty(); ++c)
        clients.emplace_back([&, c] {
            // Starting at c spreads the kinds: client 0 begins with the tool list, 1 with the
            // ping, 2 with the tool call, 3 with the tool list again.
            for (int i = c; !done; ++i) {
                int kind = i % 3;
                int fd = connectTo(port);
                if (fd < 0) {
                    ++none;
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                // A request sent after this point reaches a stopped endpoint.
                bool afterStop = stopped;
                std::string got = exchange(fd, requests[kind]);
                // No answer at all is allowed at any time and only counted; part of one is not.
                if (got.empty()) {
                    ++none;
                    continue;
                }
                std::lock_guard lock(mutex);
                if (got != expected[kind])
                    problems.push_back("a broken answer: " + got.substr(0, 300));
                else if (afterStop)
                    problems.push_back("an answer after the endpoint stopped");
                else
                    ++whole;
            }
        });

    // The signal comes after 10 to 149 ms, at a different point of the traffic from round to
    // round: 47 ms in round 1, 84 in round 2, 18 in round 4 (148 % 140 = 8).
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + (number * 37) % 140));
    ::kill(child.pid, SIGTERM);
    std::string line = readLine(child.out, 30s);
    if (line == "stopped") {
        stopped = true;
        int fd = connectTo(port);
        if (fd >= 0 && !exchange(fd, requests[1]).empty()) {
            std::lock_guard lock(mutex);
            problems.push_back("a new connection is answered after the endpoint stopped");
        }
        // Gives the clients time to send requests with afterStop set; without it, done could end
        // them before that case is tried.
        std::this_thread::sleep_for(50ms);
    } else {
        std::lock_guard lock(mutex);
        problems.push_back("the process does not report the stop");
    }
    // Must be set before the joins, as the clients loop until they see it. After the joins,
    // problems is used without the lock.
    done = true;
    for (auto& t : clients) t.join();

    ::close(child.in);  // lets the process return from main
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.out);
    // Read only after waitpid, because the leak report is written while the process exits.
    const std::string errors = slurp(child.errors);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        problems.push_back("exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status)));
    // Searched for even when the status is 0: by default UndefinedBehaviorSanitizer prints its
    // "runtime error:" and lets the program go on.
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        if (errors.find(report) != std::string::npos) problems.push_back(std::string("sanitizer report: ") + report);
    if (!problems.empty() && !errors.empty()) problems.push_back("standard error:\n" + errors);
    std::printf("round %d: %d whole answers, %d none\n", number, whole.load(), none.load());
    return problems;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROCESS [ROUNDS]\n", argv[0]);
        return 2;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    char tmpl[] = "/tmp/kv-asan-XXXXXX";
    std::filesystem::path folder = mkdtemp(tmpl);
    int failed = 0;
    for (int r = 1; r <= rounds; ++r) {
        for (const auto& p : round(argv[1], r, folder)) {
            std::printf("round %d: %s\n", r, p.c_str());
            failed = 1;
        }
        std::fflush(stdout);
    }
    std::error_code ec;
    // With ec, a folder that cannot be removed neither throws nor changes the result.
    std::filesystem::remove_all(folder, ec);
    return failed;
}
