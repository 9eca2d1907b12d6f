// The MCP endpoint against clients that do not know the secret, that say
// nothing, that come in bursts, and against a process out of file handles.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "mcp/mcp_server.h"
#include "support/raw_client.h"
#include "support/slow_clients.h"
#include "support/test_env.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::postRequest;
using test::RawClient;

const std::string kPing = R"({"id":1,"jsonrpc":"2.0","method":"ping"})";
const std::string kPong =
    "HTTP/1.1 200 OK\r\nContent-Length: 36\r\nConnection: close\r\nContent-Type: application/json\r\n\r\n"
    R"({"id":1,"jsonrpc":"2.0","result":{}})";
const std::string k401 = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string k431 =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::string authHeader(const std::string& secret) { return "Authorization: Bearer " + secret + "\r\n"; }

// A ping whose head, its blank line included, is n bytes long: header lines
// after the first pad it.
std::string pingWithHeadOf(std::size_t n, const std::string& first, const std::string& lines) {
    std::string head = first + lines + "X-Pad: ";
    std::string end = "\r\nContent-Length: " + std::to_string(kPing.size()) + "\r\n\r\n";
    head += std::string(n - head.size() - end.size(), 'p');
    return head + end + kPing;
}

// Polls a state that the endpoint's threads change; true once it holds.
bool soon(const std::function<bool()>& holds, std::chrono::seconds limit = 20s) {
    for (auto end = std::chrono::steady_clock::now() + limit; !holds();) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Resident memory of this process in bytes.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}

// Lets this process hold at least n more descriptors.
void allowDescriptors(rlim_t n) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < n) {
        limit.rlim_cur = std::min(n, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// n connections opened at once, each sending the request; the whole answer
// of each (empty when it was closed without one). A connection whose answer
// is not complete after the time limit gets what it has so far.
std::vector<std::string> burst(int port, const std::string& request, std::size_t n,
                               std::chrono::seconds limit = 30s) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> fds(n);
    std::vector<std::size_t> sent(n, 0);
    std::vector<std::string> answers(n);
    for (auto& p : fds) {
        p.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        p.events = POLLOUT;
        if (::connect(p.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
            ::close(p.fd);
            p.fd = -1;
        }
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t open = n;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (std::size_t i = 0; i < n; ++i) {
            auto& p = fds[i];
            if (p.fd < 0 || !p.revents) continue;
            if ((p.revents & POLLOUT) && sent[i] < request.size()) {
                ssize_t w = ::send(p.fd, request.data() + sent[i], request.size() - sent[i], MSG_NOSIGNAL);
                if (w > 0) sent[i] += std::size_t(w);
                if (sent[i] == request.size()) p.events = POLLIN;
                if (w < 0 && errno != EAGAIN) p.events = POLLIN;
                continue;
            }
            char buf[4096];
            ssize_t r = ::recv(p.fd, buf, sizeof buf, 0);
            if (r > 0) {
                answers[i].append(buf, std::size_t(r));
            } else if (r == 0 || errno != EAGAIN) {
                ::close(p.fd);
                p.fd = -1;
                --open;
            }
        }
    }
    for (auto& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    return answers;
}

TEST(EndpointLimits, AHeadIsAnsweredAtOnceWithoutTheSecretAndPastSixtyFourKibibytesWithIt) {
    MCPServer server;
    server.start();
    const int port = server.readyWaiter().get();
    const std::string auth = authHeader(server.secret());
    const std::string post = "POST /mcp/t HTTP/1.1\r\n";
    struct Case {
        const char* what;
        std::string sent;
        std::string answer;
    } cases[] = {
        {"a body that never comes", post + "Content-Length: 100000000\r\n\r\n", k401},
        {"the wrong secret", post + authHeader(std::string(32, 'a')) + "Content-Length: 5000000\r\n\r\nxx", k401},
        {"a head of 64 KiB with the secret", pingWithHeadOf(64 << 10, post, auth), kPong},
        {"a head of 64 KiB and one byte with the secret", pingWithHeadOf((64 << 10) + 1, post, auth), k431},
        {"a head of a MiB with the secret", pingWithHeadOf(1 << 20, post, auth), k431},
        {"a head of 64 KiB and one byte without it", pingWithHeadOf((64 << 10) + 1, post, ""), ""},
        {"a one-word request line past 64 KiB", "HELLO\r\n\r\n" + std::string(70 << 10, 'x'), ""},
    };
    for (const auto& c : cases) {
        RawClient client(port);
        client.send(c.sent);  // a peer that still sends after the answer is no concern of the answer
        EXPECT_EQ(client.readUntilClosed(), c.answer) << c.what;
    }

    // An unending head buffers nothing worth mentioning: 100 of them at once.
    const std::size_t before = residentBytes();
    const std::string chunk = post + "X-Endlos: " + std::string(2 << 20, 'e');
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 100; ++i) {
        clients.push_back(std::make_unique<RawClient>(port));
        clients.back()->send(chunk);
    }
    EXPECT_LT(residentBytes(), before + (32u << 20)) << "grew by " << (residentBytes() - before) / 1024 << " KiB";
    for (auto& c : clients) EXPECT_TRUE(c->closedWithin(10s));
}

TEST(EndpointLimits, ARequestThatDoesNotArriveInTimeIsClosedWithoutAnAnswer) {
    MCPServer server(MCPServer::Options{"127.0.0.1", ConnectionDeadlines{300ms, 300ms}});
    server.start();
    const int port = server.readyWaiter().get();
    const std::string auth = authHeader(server.secret());
    struct Case {
        const char* what;
        std::string sent;
    } cases[] = {
        {"nothing", ""},
        {"half a head", "POST /mcp/t HTTP/1.1\r\n" + auth},
        {"a one-word request line", "HELLO\r\n" + auth + "\r\n"},
        {"a head without the secret that never ends", "POST /mcp/t HTTP/1.1\r\nX-A: b"},
        {"a body that stops", postRequest("/mcp/t", kPing, auth).substr(0, 150)},
    };
    for (const auto& c : cases) {
        RawClient client(port);
        client.send(c.sent);
        EXPECT_TRUE(client.closedWithin(10s)) << c.what;
    }
    // A request that is complete is answered, however slowly its tool runs.
    EXPECT_EQ(test::exchange(port, postRequest("/mcp/t", kPing, auth)), kPong);
}

TEST(EndpointLimits, TakesTwoHundredFiftySixConnectionsAtOnceAndTheNextWhenOneCloses) {
    allowDescriptors(2048);
    MCPServer server;
    server.start();
    const int port = server.readyWaiter().get();
    ASSERT_EQ(server.connectionLimit(), 256);
    // Each has shown the secret and is still sending its body: none of them
    // gives its slot up.
    const std::string whole = postRequest("/mcp/t", kPing, authHeader(server.secret()));
    const std::string unfinished = whole.substr(0, whole.size() - 5);
    std::vector<std::unique_ptr<RawClient>> busy;
    for (int i = 0; i < 256; ++i) {
        busy.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(busy.back()->connected());
        busy.back()->send(unfinished);
    }
    ASSERT_TRUE(soon([&] { return server.openConnections() == 256; }));
    RawClient next(port);
    next.send(whole);
    EXPECT_FALSE(next.dataWithin(1300ms)) << "a connection beyond the limit was served";
    busy.front().reset();
    EXPECT_EQ(next.readUntilClosed(), kPong);
}

TEST(EndpointLimits, ARequestWithTheSecretGetsInWithinASecondWhileSlowClientsWithoutItReturnAtOnce) {
    allowDescriptors(4096);
    // No connection ends by a deadline while the test runs.
    MCPServer server(MCPServer::Options{"127.0.0.1", ConnectionDeadlines{600s, 600s}});
    server.start();
    const int port = server.readyWaiter().get();
    // More of them than may wait: the oldest keep making way for new ones,
    // which come back at once.
    test::SlowClients slow(port, 300);
    ASSERT_TRUE(soon([&] { return server.openConnections() >= 256 && slow.reopened() > 0; }));
    for (int i = 0; i < 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        RawClient ping(port);
        ping.send(postRequest("/mcp/t", kPing, authHeader(server.secret())));
        EXPECT_EQ(ping.readUntilClosed(5s), kPong) << "ping " << i;
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LE(took, 1s) << "ping " << i << " took "
                            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
    // Those without the secret never held more than their own slots.
    EXPECT_LT(server.openConnections(), 300);
}

TEST(EndpointLimits, ABurstOfAThousandConnectionsIsAnsweredInFull) {
    allowDescriptors(4096);
    MCPServer server;
    server.start();
    const int port = server.readyWaiter().get();
    auto answers = burst(port, postRequest("/mcp/t", kPing, authHeader(server.secret())), 1000);
    std::size_t answered = 0;
    for (const auto& a : answers) answered += a == kPong;
    EXPECT_EQ(answered, 1000u);
}

TEST(EndpointLimits, ClientsWhoseHeadsFollowTheirConnectionsAreAllAnswered) {
    allowDescriptors(4096);
    MCPServer server;
    server.start();
    const int port = server.readyWaiter().get();
    const std::string ping = postRequest("/mcp/t", kPing, authHeader(server.secret()));
    // More clients than may wait without the secret connect first, as in a
    // burst whose sender falls behind. Once a request sent after them is
    // answered, the endpoint has taken whatever of them it takes before
    // their heads come.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 300; ++i) {
        clients.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(clients.back()->connected());
    }
    ASSERT_EQ(test::exchange(port, ping), kPong);
    // Their heads with the secret follow: none of them was made to leave.
    for (auto& c : clients) c->send(ping);
    std::size_t answered = 0;
    for (auto& c : clients) {
        answered += c->readUntilClosed() == kPong;
        c.reset();  // its slot comes free for the next at once
    }
    EXPECT_EQ(answered, clients.size());
}

// CPU time the process has used, from /proc.
std::chrono::milliseconds cpuTime(GPid pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return std::chrono::milliseconds((utime + stime) * 1000 / sysconf(_SC_CLK_TCK));
}

// The endpoint's process (tests/mcp/process) under a file handle limit of
// soft:hard, with its log in a folder of its own.
class EndpointProcess {
public:
    EndpointProcess(rlim_t soft, rlim_t hard) {
        static rlimit wanted;
        wanted = {soft, hard};
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE));
        g_subprocess_launcher_setenv(launcher, "XDG_STATE_HOME", state_.path().c_str(), TRUE);
        g_subprocess_launcher_set_child_setup(launcher, [](gpointer) { setrlimit(RLIMIT_NOFILE, &wanted); }, nullptr,
                                              nullptr);
        GError* error = nullptr;
        child_ = g_subprocess_launcher_spawn(launcher, &error, KV_ENDPOINT_PROCESS, nullptr);
        g_object_unref(launcher);
        if (!child_) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        out_ = g_data_input_stream_new(g_subprocess_get_stdout_pipe(child_));
        std::istringstream first(readLine());
        first >> port >> secret;
        pid = std::stoi(g_subprocess_get_identifier(child_));
    }
    ~EndpointProcess() {
        if (!child_) return;
        g_subprocess_send_signal(child_, SIGTERM);
        g_output_stream_close(g_subprocess_get_stdin_pipe(child_), nullptr, nullptr);
        EXPECT_TRUE(g_subprocess_wait_check(child_, nullptr, nullptr)) << "the process did not end by itself";
        g_object_unref(out_);
        g_object_unref(child_);
    }
    // One line of its output; "" once it has ended.
    std::string readLine() {
        char* line = g_data_input_stream_read_line(out_, nullptr, nullptr, nullptr);
        std::string text = line ? line : "";
        g_free(line);
        return text;
    }
    // Sends a command line and returns the answer line.
    std::string command(const std::string& line) {
        const std::string sent = line + "\n";
        g_output_stream_write_all(g_subprocess_get_stdin_pipe(child_), sent.data(), sent.size(), nullptr, nullptr,
                                  nullptr);
        return readLine();
    }
    std::string log() const { return test::readFile(state_.path() / "Kalvorine" / "Kalvorine.log"); }
    // File handles it holds now.
    std::size_t handles() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
            ++n;
        return n;
    }
    // The sockets among them: the listening one and the connections.
    std::size_t sockets() const {
        std::size_t n = 0;
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
            n += std::filesystem::read_symlink(e.path(), error).string().starts_with("socket:");
        return n;
    }
    // Its soft limit on open files, from /proc.
    std::string softLimit() const { return test::softFileLimitOf(pid); }

    int port = 0;
    std::string secret;
    GPid pid = 0;

private:
    test::TempDir state_;
    GSubprocess* child_ = nullptr;
    GDataInputStream* out_ = nullptr;
};

TEST(EndpointLimits, OutOfFileHandlesItNeitherSpinsNorFailsForGood) {
    EndpointProcess process(48, 48);
    const std::string refusal = "MCP-Server kann keine Verbindung annehmen: ";
    // The program's own work has taken every handle left.
    ASSERT_TRUE(process.command("hold").starts_with("held "));

    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 80; ++i) silent.push_back(std::make_unique<RawClient>(process.port));
    ASSERT_TRUE(soon([&] { return process.log().find(refusal) != std::string::npos; })) << process.log();

    // While the connections stay, waiting costs next to nothing.
    auto cpuBefore = cpuTime(process.pid);
    std::this_thread::sleep_for(1s);
    EXPECT_LT(cpuTime(process.pid) - cpuBefore, 250ms) << "the endpoint spins";

    EXPECT_EQ(process.command("release"), "released");
    silent.clear();
    EXPECT_EQ(test::exchange(process.port, postRequest("/mcp/t", kPing, authHeader(process.secret))), kPong);
    std::string log = process.log();
    EXPECT_EQ(log.find(refusal), log.rfind(refusal)) << "logged more than once:\n" << log;
}

TEST(EndpointLimits, ConnectionsLeaveHalfTheFreeHandlesToTheProgram) {
    struct Case {
        std::optional<std::size_t> limit;
        std::size_t inUse;
        int connections;
    } cases[] = {
        {std::nullopt, 40, 256}, {1048576, 60, 256}, {1024, 30, 256}, {160, 16, 72},
        {160, 150, 5},           {48, 20, 14},       {30, 40, 4},     {600, 88, 256},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MCPServer::connectionLimitFor(c.limit, c.inUse), c.connections)
            << (c.limit ? std::to_string(*c.limit) : "unlimited") << " " << c.inUse;
}

TEST(EndpointLimits, UnderALowHandleLimitConnectionsWithoutTheSecretNeverStarveTheProgram) {
    // A soft limit below the hard one is raised at start.
    EndpointProcess process(64, 160);
    EXPECT_EQ(process.softLimit(), "160");
    const std::size_t before = process.handles();
    const std::string logged = "MCP-Server nimmt höchstens ";
    const std::string log = process.log();
    ASSERT_NE(log.find(logged), std::string::npos) << log;
    const std::size_t limit = std::stoul(log.substr(log.find(logged) + logged.size()));

    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 300; ++i) silent.push_back(std::make_unique<RawClient>(process.port));
    // Every slot taken.
    ASSERT_TRUE(soon([&] { return process.handles() >= before + limit; }));
    // New tabs and pipes of the program still get their handles.
    EXPECT_EQ(process.command("contexts 32"), "contexts 32");
    // A request with the secret still gets in.
    EXPECT_EQ(test::exchange(process.port, postRequest("/mcp/t", kPing, authHeader(process.secret))), kPong);
    // Once it has closed, those without the secret hold no more than their slots.
    EXPECT_TRUE(soon([&] { return process.handles() <= before + limit; })) << process.handles();
}

TEST(EndpointLimits, WhileAnyHandleIsFreeARequestWithTheSecretGetsIn) {
    EndpointProcess process(64, 64);
    const std::string ping = postRequest("/mcp/t", kPing, authHeader(process.secret));
    // Alone, and beside connections without the secret: held open all along,
    // and more than may be open, waiting in the queue.
    for (const int others : {0, 200}) {
        std::vector<std::unique_ptr<RawClient>> silent;
        for (int i = 0; i < others; ++i) silent.push_back(std::make_unique<RawClient>(process.port));
        // A head too long for the endpoint is answered.
        if (others == 0) {
            EXPECT_EQ(test::exchange(process.port, pingWithHeadOf((64 << 10) + 1, "POST /mcp/t HTTP/1.1\r\n",
                                                                  authHeader(process.secret))),
                      k431);
        }
        // The program's own work (its tabs) takes the handles, down to the last.
        for (const int free : {15, 8, 2, 1}) {
            ASSERT_TRUE(process.command("leave " + std::to_string(free)).starts_with("left ")) << free;
            EXPECT_EQ(test::exchange(process.port, ping), kPong) << free << " handles free, " << others << " others";
            // Alone, a client whose request follows a moment after it was
            // taken, while it leaves a handle free.
            if (others > 0 || free < 2) continue;
            ASSERT_TRUE(soon([&] { return process.sockets() == 1; })) << process.sockets();
            RawClient late(process.port);
            ASSERT_TRUE(soon([&] { return process.sockets() == 2; })) << process.sockets();
            late.send(ping);
            EXPECT_EQ(late.readUntilClosed(), kPong) << free << " handles free, sent late";
        }
        // None at all: the request waits until the program's work gives some back.
        ASSERT_EQ(process.command("leave 0"), "left 0");
        RawClient waiting(process.port);
        waiting.send(ping);
        EXPECT_EQ(process.command("release"), "released");
        EXPECT_EQ(waiting.readUntilClosed(), kPong) << others << " others";
    }
}

}  // namespace
}  // namespace kv
