// Round trips of the MCP endpoint over loopback: "ping" and "tools/list",
// one client, 16 concurrent clients × 1000 requests, 1000 connections
// opened at once, and pings while 300 slow clients without the secret keep
// coming back. Prints the median and the 99th percentile in microseconds
// and how many requests got no 200.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_lists.h"
#include "support/slow_clients.h"
#include "tools/tool_catalogue.h"
#include "tools/vask/vask_tools.h"

namespace {

using Clock = std::chrono::steady_clock;

// One server for all benchmarks, started by whichever asks first. It is held by a plain pointer
// and not deleted, so its destructor does not run at exit.
kv::MCPServer& server() {
    static kv::MCPServer* s = [] {
        // The order matters: the log path and the tool lists are set before the server exists, so
        // no request can meet it without them.
        kv::Log::overridePathForTesting(std::filesystem::temp_directory_path() / "kalvorine-bench.log");
        kv::setToolLists(kv::Tools::definitions(), kv::VaskTools::definitions());
        auto* created = new kv::MCPServer();
        created->start();
        // Blocks until the server is up. The value is the port, which the benchmarks fetch again
        // through the same call.
        created->readyWaiter().get();
        return created;
    }();
    return *s;
}

// Builds the whole HTTP request as one string, so it can be sent in one go. For "ping" the body is
// 40 bytes long, and that is the Content-Length. The method is pasted in unescaped and must not
// contain quotes or backslashes.
std::string request(const char* method) {
    std::string body = std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + method + "\"}";
    return "POST /mcp/bench HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + server().secret() +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A complete 200 with as many body bytes as its Content-Length says.
bool complete200(const std::string& got) {
    // The 4 below skips the blank line that ends the headers, the 16 the text "Content-Length: ";
    // stoul then stops at the line end. With headEnd at 100 and 144 bytes in all, the body has 40
    // bytes, so the header must say 40. The name is matched in exactly this spelling.
    auto headEnd = got.find("\r\n\r\n");
    auto lengthAt = got.find("Content-Length: ");
    return got.starts_with("HTTP/1.1 200 OK\r\n") && headEnd != std::string::npos && lengthAt != std::string::npos &&
           got.size() - headEnd - 4 == std::stoul(got.substr(lengthAt + 16));
}

// Connect, send, read until the server closes; true for a complete 200.
bool roundTrip(int port, const std::string& req) {
    // Each trip opens its own connection, so the measured time includes connecting and closing as
    // well as the answer.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        // Turns off Nagle's algorithm, so a small request is not held back to be merged with later
        // data.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A send that takes less than the whole request counts as a failure. MSG_NOSIGNAL turns a
        // connection closed by the other side into an error code; otherwise SIGPIPE could end the
        // whole benchmark.
        if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size())) {
            std::string got;
            char buf[65536];
            // The loop ends at 0, when the server has closed, or at -1 on an error; complete200
            // then decides from the bytes that came. It relies on the server closing after its
            // answer, since a connection kept open would leave recv waiting.
            ssize_t n;
            while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, std::size_t(n));
            ok = complete200(got);
        }
    }
    ::close(fd);
    return ok;
}

// Sorts the caller's vector in place, so the order of the samples is lost. What "requests" counts
// depends on the caller: Burst passes complete answers alone, the others also pass the times of
// failed trips.
void report(benchmark::State& state, const std::string& label, std::vector<double>& micros, std::size_t dropped) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    double median = micros[micros.size() / 2];
    // With 5000 samples this is index 4950, with 200 it is index 198.
    double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    state.counters["requests"] = double(micros.size());
    state.counters["dropped"] = double(dropped);
    std::printf("%-28s median %8.1f us   p99 %8.1f us   requests %zu   dropped %zu\n", label.c_str(), median,
                p99, micros.size(), dropped);
}

void OneClient(benchmark::State& state, const char* method) {
    const int port = server().readyWaiter().get();
    // Built once before the loop, so putting the text together is not part of the measured time.
    const std::string req = request(method);
    std::vector<double> micros;
    std::size_t dropped = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = roundTrip(port, req);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (!ok) ++dropped;
    }
    report(state, std::string("1 client, ") + method, micros, dropped);
}

void SixteenClients(benchmark::State& state, const char* method) {
    const int port = server().readyWaiter().get();
    const std::string req = request(method);
    constexpr int kClients = 16, kRequests = 1000;
    std::vector<double> micros;
    std::size_t dropped = 0;
    for (auto _ : state) {
        // Each thread writes to its own slot, so no lock is needed. The outer vectors get their
        // full size before the threads start and must not grow while they run.
        std::vector<std::vector<double>> perClient(kClients);
        std::vector<std::size_t> failed(kClients, 0);
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&, c] {
                // Room for all samples is taken up front, so the vector does not reallocate
                // between requests.
                perClient[c].reserve(kRequests);
                for (int i = 0; i < kRequests; ++i) {
                    auto t0 = Clock::now();
                    if (!roundTrip(port, req)) ++failed[c];
                    perClient[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                }
            });
        // The threads hold references to these local vectors, and their results may be read once
        // they have ended, so the join has to come before the merge.
        for (auto& t : clients) t.join();
        for (int c = 0; c < kClients; ++c) {
            micros.insert(micros.end(), perClient[c].begin(), perClient[c].end());
            dropped += failed[c];
        }
    }
    report(state, std::string("16 clients, ") + method, micros, dropped);
}

// kConnections connections opened at once from one thread, each sending its
// request as soon as it is connected; the time from the first connect to each
// complete answer.
void Burst(benchmark::State& state, const char* method) {
    constexpr std::size_t kConnections = 1000;
    // Each connection costs a descriptor, and the server in this process needs them too, so 1000
    // connections can outgrow a usual soft limit of 1024. The limit is raised to 4096 or the hard
    // limit, whichever is smaller, and not lowered: 1024 with a hard limit of 2048 becomes 2048.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(4096, limit.rlim_max));
    setrlimit(RLIMIT_NOFILE, &limit);
    const int port = server().readyWaiter().get();
    const std::string req = request(method);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<double> micros;
    std::size_t dropped = 0;
    double wallMs = 0;
    for (auto _ : state) {
        std::vector<pollfd> fds(kConnections);
        std::vector<std::size_t> sent(kConnections, 0);
        std::vector<std::string> got(kConnections);
        auto t0 = Clock::now();
        for (auto& p : fds) {
            // Non-blocking, so connect returns at once with EINPROGRESS and the next one can start
            // while this one is still under way.
            p.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // A socket turns writable once its connection stands, so POLLOUT is the sign to send.
            p.events = POLLOUT;
            if (::connect(p.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
                ::close(p.fd);
                p.fd = -1;
            }
        }
        std::size_t open = kConnections;
        const auto deadline = t0 + std::chrono::seconds(60);
        while (open > 0 && Clock::now() < deadline) {
            // The 100 ms limit brings the loop back to its deadline check even when no socket
            // stirs.
            if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
            for (std::size_t i = 0; i < kConnections; ++i) {
                auto& p = fds[i];
                if (p.fd < 0 || !p.revents) continue;
                if ((p.revents & POLLOUT) && sent[i] < req.size()) {
                    ssize_t w = ::send(p.fd, req.data() + sent[i], req.size() - sent[i], MSG_NOSIGNAL);
                    if (w > 0) sent[i] += std::size_t(w);
                    // A partial send stays on POLLOUT and goes on from sent[i] next time. A real
                    // error also switches to reading, where recv finds the end and the connection
                    // is counted as dropped.
                    if (sent[i] == req.size() || (w < 0 && errno != EAGAIN)) p.events = POLLIN;
                    continue;
                }
                char buf[65536];
                ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
                if (n > 0) {
                    got[i].append(buf, std::size_t(n));
                    continue;
                }
                // EAGAIN means nothing has arrived yet. Past this point the server has closed or
                // the connection has failed, and the bytes gathered so far decide.
                if (n < 0 && errno == EAGAIN) continue;
                ::close(p.fd);
                // poll skips negative descriptors, so the slot can stay in the array and the
                // indexes of sent and got still fit.
                p.fd = -1;
                --open;
                if (complete200(got[i]))
                    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                else
                    ++dropped;
            }
        }
        // Taken before the clean-up, so closing leftovers does not count.
        wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        // What is still open here ran into the deadline.
        for (auto& p : fds)
            if (p.fd >= 0) {
                ::close(p.fd);
                ++dropped;
            }
    }
    state.counters["wall_ms"] = wallMs;
    report(state, std::string("1000 at once, ") + method, micros, dropped);
}

// kSlow clients without the secret keep sending a header line a second and
// come back at once whenever their connection is closed; meanwhile one client
// with the secret sends kPings pings, one after the other.
void UnderSlowClients(benchmark::State& state) {
    constexpr int kSlow = 300, kPings = 200;
    // The same raise as in Burst; the 300 slow clients hold their connections while the pings need
    // new ones.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(4096, limit.rlim_max));
    setrlimit(RLIMIT_NOFILE, &limit);
    const int port = server().readyWaiter().get();
    const std::string req = request("ping");
    std::vector<double> micros;
    std::size_t dropped = 0;
    int reopened = 0;
    for (auto _ : state) {
        // Lives for one round: the slow clients are there during all the pings, and their count
        // has to be read before the scope ends.
        kv::test::SlowClients slow(port, kSlow);
        std::this_thread::sleep_for(std::chrono::seconds(1));  // let them fill the slots first
        for (int i = 0; i < kPings; ++i) {
            auto t0 = Clock::now();
            if (!roundTrip(port, req)) ++dropped;
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        reopened = slow.reopened();
    }
    state.counters["reopened"] = double(reopened);
    // max_element of an empty vector gives end(), which must not be dereferenced.
    state.counters["max_us"] = micros.empty() ? 0 : *std::max_element(micros.begin(), micros.end());
    std::printf("max %.1f us, slow clients reopened %d times\n", state.counters["max_us"].value, reopened);
    report(state, "ping under 300 slow clients", micros, dropped);
}

BENCHMARK_CAPTURE(OneClient, ping, "ping")->Iterations(5000);
BENCHMARK_CAPTURE(OneClient, tools_list, "tools/list")->Iterations(5000);
// One iteration is already 16 * 1000 = 16000 requests. Real time is needed because the work
// happens in other threads than the one the library measures.
BENCHMARK_CAPTURE(SixteenClients, ping, "ping")->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(SixteenClients, tools_list, "tools/list")->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(Burst, ping, "ping")->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(Burst, tools_list, "tools/list")->Iterations(1)->UseRealTime();
BENCHMARK(UnderSlowClients)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
