// The MCP endpoint through real loopback sockets, byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/task.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_results.h"
#include "support/raw_client.h"
#include "support/test_env.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::postRequest;
using test::RawClient;

// Requests go to a running MCPServer over loopback, and its answers are compared whole, so a
// changed header or header order fails a test. EndpointTest starts a server for each of its tests,
// and its post adds the path and the secret. A ping is answered without the main loop, but a tool
// call needs it; such a call is therefore sent from a second thread while the test's own thread
// turns the loop. The last tests build their own servers to look at the time before the port is
// known, a failed start and the secret.
const std::string k200Empty = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// The answer to a JSON object that asks for nothing, such as {} or a notification.
const std::string k202 = "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string k400 = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// Also covers a path outside the endpoint: /mcp without its final slash gets this even with the
// right secret.
const std::string k401 = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// Sent as soon as an Origin header is present, even an empty one, although the secret is right.
const std::string k403 = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string k405 = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The length is in bytes, not characters, so the "ü" in a German error text counts as two.
std::string ok200(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\nContent-Type: application/json\r\n\r\n" + body;
}

// Runs fn on another thread while the main loop turns, as tool calls need it.
template <class F>
auto whileMainRuns(F fn) -> decltype(fn()) {
    // Set by the worker and read by the main loop's condition, hence atomic. An exception must not
    // leave fn, as it would end the whole process from inside the thread.
    std::atomic<bool> done{false};
    std::optional<decltype(fn())> result;
    std::thread t([&] {
        result.emplace(fn());
        // Comes before the empty task is posted. That task gives the main loop a turn in which it
        // finds the flag set; in the other order the loop could use up the turn too early and go
        // on waiting.
        done = true;
        postToMain([] {});
    });
    iterateMainContextUntil([&] { return done.load(); });
    t.join();
    return std::move(*result);
}

// The log is written on the server's own schedule, so a single read could come too early. Up to
// 500 reads with 10 ms between them allow about five seconds.
bool logEventuallyHas(const std::string& text) {
    for (int i = 0; i < 500; ++i) {
        if (test::readFile(test::logPath()).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The test framework builds a new object for each test, so every test has its own server, port and
// secret.
class EndpointTest : public testing::Test {
protected:
    void SetUp() override {
        // Has to come before the port is asked for, since waiters are released only once the
        // server has started.
        server.start();
        port = server.readyWaiter().get();
    }
    // Ends in CRLF, so that it can be joined directly with further header lines.
    std::string auth() const { return "Authorization: Bearer " + server.secret() + "\r\n"; }
    std::string post(const std::string& body, const std::string& path = "/mcp/t") const {
        return postRequest(path, body, auth());
    }

    MCPServer server;
    int port = 0;
};

// Rows that fail on the secret mostly send "{}", which would otherwise earn a 202, so the 401 can
// only come from the check of the secret or path. With "{}GARBAGE" and a length of 2, just the
// first two bytes count as the body.
TEST_F(EndpointTest, AnswersEveryRuleWithItsExactBytes) {
    const std::string s = server.secret();
    const std::string ping = R"({"id":7,"jsonrpc":"2.0","method":"ping"})";
    const std::string pong = R"({"id":7,"jsonrpc":"2.0","result":{}})";
    struct Case {
        const char* what;
        std::string request;
        std::string response;
    } cases[] = {
        {"no authorization, wrong path", postRequest("/other", "{}", ""), k401},
        {"no authorization", postRequest("/mcp/t", "{}", ""), k401},
        {"header name in any case", postRequest("/mcp/t", ping, "AUTHORIZATION: Bearer " + s + "\r\n"), ok200(pong)},
        {"white space around the value", postRequest("/mcp/t", ping, "authorization:\t Bearer " + s + " \t\r\n"),
         ok200(pong)},
        {"bearer in lower case", postRequest("/mcp/t", "{}", "Authorization: bearer " + s + "\r\n"), k401},
        {"extra blank before the secret", postRequest("/mcp/t", "{}", "Authorization: Bearer  " + s + "\r\n"), k401},
        {"missing secret", postRequest("/mcp/t", "{}", "Authorization: Bearer \r\n"), k401},
        {"wrong secret", postRequest("/mcp/t", "{}", "Authorization: Bearer " + std::string(32, '0') + "\r\n"), k401},
        {"a later header replaces an earlier one",
         postRequest("/mcp/t", "{}", "Authorization: Bearer " + s + "\r\nAuthorization: Bearer x\r\n"), k401},
        {"path without the final slash", postRequest("/mcp", "{}", auth()), k401},
        {"path outside the endpoint", postRequest("/api/mcp/t", "{}", auth()), k401},
        {"empty origin", postRequest("/mcp/t", ping, auth() + "Origin: \r\n"), k403},
        {"origin in any case", postRequest("/mcp/t", ping, auth() + "oRIGIN: http://example.com\r\n"), k403},
        {"GET", "GET /mcp/t HTTP/1.1\r\n" + auth() + "Accept: text/event-stream\r\n\r\n", k405},
        {"method in lower case", "post /mcp/t HTTP/1.1\r\n" + auth() + "Content-Length: 2\r\n\r\n{}", k405},
        {"DELETE", "DELETE /mcp/t HTTP/1.1\r\n" + auth() + "\r\n", k200Empty},
        {"POST without content-length", "POST /mcp/t HTTP/1.1\r\n" + auth() + "\r\n{}", k400},
        {"negative content-length", "POST /mcp/t HTTP/1.1\r\n" + auth() + "Content-Length: -2\r\n\r\n{}", k400},
        {"content-length that is no number", "POST /mcp/t HTTP/1.1\r\n" + auth() + "Content-Length: 2x\r\n\r\n{}",
         k400},
        {"empty array", post("[]"), k400},
        {"batch", post("[" + ping + "]"), k400},
        {"bare number", post("5"), k400},
        {"not JSON", post("{\"id\":1,"), k400},
        {"nested deeper than the limit", post("{\"id\":" + std::string(600, '[') + std::string(600, ']') + "}"), k400},
        {"empty object", post("{}"), k202},
        {"notification", post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), k202},
        {"bytes after the body", "POST /mcp/t HTTP/1.1\r\n" + auth() + "Content-Length: 2\r\n\r\n{}GARBAGE", k202},
        {"runs of blanks in the request line", "POST   /mcp/t    HTTP/1.1 extra\r\n" + auth() +
                                                   "Content-Length: " + std::to_string(ping.size()) + "\r\n\r\n" + ping,
         ok200(pong)},
        {"cluster path", post(ping, "/vask/t"), ok200(pong)},
    };
    for (const auto& c : cases) EXPECT_EQ(test::exchange(port, c.request), c.response) << c.what;
}

// The parts of a request may be split anywhere, even inside the head or between CR and LF.
TEST_F(EndpointTest, AssemblesARequestSentInManySmallSegments) {
    std::string request = post(R"({"id":"a","method":"ping"})");
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    // Stops one byte short, so the request stays incomplete until the last send below.
    for (std::size_t i = 0; i + 1 < request.size(); ++i) {
        ASSERT_TRUE(client.send(request.substr(i, 1)));
        // Without the pause the system could join many of these bytes into one segment.
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(client.dataWithin(100ms)) << "answered before the request was complete";
    client.send(request.substr(request.size() - 1));
    EXPECT_EQ(client.readUntilClosed(), ok200(R"({"id":"a","jsonrpc":"2.0","result":{}})"));
}

TEST_F(EndpointTest, NeverAnswersASecondRequestOnTheSameConnection) {
    std::string first = post(R"({"id":1,"method":"ping"})");
    std::string second = post(R"({"id":2,"method":"ping"})");
    {
        RawClient client(port);
        // Both requests are sent in one piece, so the second may already lie in the server's
        // buffer when the first is answered.
        client.send(first + second);
        EXPECT_EQ(client.readUntilClosed(), ok200(R"({"id":1,"jsonrpc":"2.0","result":{}})"));
    }
    {
        // The second request after the answer has arrived.
        RawClient client(port);
        client.send(first);
        std::string answer;
        // Reads until the first answer is there in full. An empty part ends the loop, so a missing
        // answer fails the comparison below instead of looping forever.
        while (answer.size() < ok200(R"({"id":1,"jsonrpc":"2.0","result":{}})").size()) {
            std::string part = client.readUntilClosed(200ms);
            if (part.empty()) break;
            answer += part;
        }
        // The result is ignored, because the server may have closed the connection by now.
        client.send(second);
        answer += client.readUntilClosed();
        EXPECT_EQ(answer, ok200(R"({"id":1,"jsonrpc":"2.0","result":{}})"));
    }
}

TEST_F(EndpointTest, LeavesAOneWordRequestLineUnansweredUntilThePeerCloses) {
    RawClient client(port);
    // Carries the right secret, so the silence comes from the request line and not from a refusal.
    client.send("HELLO\r\n" + auth() + "\r\n");
    EXPECT_FALSE(client.dataWithin(300ms));
    // More bytes do not help either.
    client.send(post(R"({"id":1,"method":"ping"})"));
    EXPECT_FALSE(client.dataWithin(200ms));
    // Closes only the sending side; the client can still see whether the server answers, closes
    // normally or resets.
    client.finishSending();
    EXPECT_EQ(client.readUntilClosed(), "");
    EXPECT_FALSE(client.sawReset());
}

TEST_F(EndpointTest, AcceptsEightMebibytesAndDropsWhatGoesBeyond) {
    // A whole request of exactly 8 MiB is answered.
    const std::string prefix = R"({"id":1,"method":"ping","pad":")";
    // Seven zeros hold the place of the length, so the head has its final size before the body is
    // measured. With a head of 105 bytes the body gets 8388608 - 105 = 8388503 bytes, which fills
    // all seven digits.
    std::string head = "POST /mcp/t HTTP/1.1\r\n" + auth() + "Content-Length: 0000000\r\n\r\n";
    std::size_t bodySize = (8u << 20) - head.size();
    std::string length = std::to_string(bodySize);
    head.replace(head.find("0000000"), 7, std::string(7 - length.size(), '0') + length);
    // The 2 stands for the closing quote and brace.
    std::string body = prefix + std::string(bodySize - prefix.size() - 2, 'x') + "\"}";
    ASSERT_EQ((head + body).size(), 8u << 20);
    EXPECT_EQ(test::exchange(port, head + body), ok200(R"({"id":1,"jsonrpc":"2.0","result":{}})"));

    // A request that stays incomplete past 8 MiB is dropped without an answer.
    RawClient client(port);
    client.send("POST /mcp/t HTTP/1.1\r\n" + auth() + "Content-Length: 20000000\r\n\r\n");
    std::string chunk(1 << 20, 'x');
    // Twelve chunks are 12582912 bytes, past 8 MiB but short of the announced 20000000, so the
    // request never becomes complete. A failed send ends the loop early, as the server may have
    // hung up.
    for (int i = 0; i < 12 && client.send(chunk); ++i) {
    }
    EXPECT_EQ(client.readUntilClosed(), "");
}

TEST_F(EndpointTest, ServesOtherConnectionsWhileAToolCallRunsOnTheMainThread) {
    Waiter<int> gate;
    std::atomic<bool> onMain{false};
    std::string seenToken;
    bool seenVask = false;
    server.setToolCallEntry([&](std::string name, Json args, std::string token, bool vask) -> Task<Json> {
        onMain = isMainThread();
        seenToken = token;
        seenVask = vask;
        // Suspends the call without blocking the main thread, so the loop keeps turning until the
        // gate is set.
        co_await gate.wait();
        co_return Json{{"content", Tools::txt(name + ":" + args.value("text", ""))}};
    });
    const std::string call = R"({"id":3,"method":"tools/call","params":{"name":"notify","arguments":{"text":"hi"}}})";
    const std::string answer =
        R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"notify:hi","type":"text"}]}})";

    std::atomic<bool> callDone{false};
    std::string callResponse;
    std::thread caller([&] {
        // The token is everything after "/vask/", with the question mark and the further slash.
        callResponse = test::exchange(port, post(call, "/vask/abc?x=1/y"));
        callDone = true;
        postToMain([] {});
    });
    // A ping is answered while the tool call waits.
    std::string pingResponse = whileMainRuns([&] { return test::exchange(port, post(R"({"id":4,"method":"ping"})")); });
    EXPECT_EQ(pingResponse, ok200(R"({"id":4,"jsonrpc":"2.0","result":{}})"));
    // The call cannot have finished, because its gate is still closed; the ping was served beside
    // it.
    EXPECT_FALSE(callDone);
    gate.set(1);
    iterateMainContextUntil([&] { return callDone.load(); });
    // The response is a plain string written by the other thread, so it is read only after the
    // join.
    caller.join();
    EXPECT_EQ(callResponse, ok200(answer));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(seenToken, "abc?x=1/y");
    EXPECT_TRUE(seenVask);
}

// Failures of a tool travel inside a 200 answer as a result with isError, not as an HTTP error.
TEST_F(EndpointTest, ToolCallsWithoutConversationsAndFailingEntries) {
    auto call = [&](const std::string& path) {
        return whileMainRuns([&] {
            return test::exchange(port, post(R"({"id":1,"method":"tools/call","params":{"name":"look"}})", path));
        });
    };
    EXPECT_EQ(call("/mcp/t"),
              ok200(R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"Unbekannte Sitzung.","type":"text"}],"isError":true}})"));
    EXPECT_EQ(
        call("/vask/t"),
        ok200(R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"vask ist für diesen Helfer nicht freigegeben.","type":"text"}],"isError":true}})"));

    server.setToolCallEntry([](std::string, Json, std::string, bool) -> Task<Json> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine, so
        // the exception is stored in the task instead of leaving the call itself.
        throw std::runtime_error("kaputt");
        co_return Json();
    });
    EXPECT_EQ(call("/mcp/t"),
              ok200(R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"Fehler: kaputt","type":"text"}],"isError":true}})"));
}

TEST(EndpointReady, WaitersBeforeAndAfterThePortIsKnownGetTheSamePort) {
    MCPServer server;
    std::vector<int> early;
    for (int i = 0; i < 2; ++i)
        spawn([&]() -> Task<void> { early.push_back(co_await server.ready()); });
    // Spawned tasks run at once up to their first suspension, so both are already waiting here.
    EXPECT_TRUE(early.empty());
    server.start();
    iterateMainContextUntil([&] { return early.size() == 2; });
    EXPECT_GT(early[0], 0);
    EXPECT_EQ(early[0], early[1]);

    auto late = server.ready();
    // Ready means that co_await goes on without suspending, which is why the next task has its
    // port without a turn of the main loop.
    EXPECT_TRUE(late.await_ready());
    int port = 0;
    spawn([&]() -> Task<void> { port = co_await server.ready(); });
    EXPECT_EQ(port, early[0]);  // no suspension once the port is known
    // The line follows the waiters' release.
    EXPECT_TRUE(logEventuallyHas("MCP-Server bereit auf Port " + std::to_string(port) + "\n"));
}

TEST(EndpointReady, AListenerThatCannotBeCreatedFailsItsWaiters) {
    MCPServer server(MCPServer::Options{"192.0.2.1"});  // no interface has this address
    bool failed = false;
    spawn([&]() -> Task<void> {
        try {
            co_await server.ready();
        } catch (const MCPServerUnavailable&) {
            failed = true;
        }
    });
    server.start();
    iterateMainContextUntil([&] { return failed; });
    // The failure is kept: whoever asks after it gets the same exception as those who waited.
    EXPECT_THROW(server.readyWaiter().get(), MCPServerUnavailable);
    EXPECT_TRUE(logEventuallyHas("MCP-Server startet nicht: "));
}

TEST(EndpointSecret, IsThirtyTwoLowerCaseHexDigitsNewForEveryServer) {
    // Neither server is started; the secret exists from construction on.
    MCPServer a, b;
    EXPECT_EQ(a.secret().size(), 32u);
    EXPECT_EQ(a.secret().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a.secret(), b.secret());
}

}  // namespace
}  // namespace kv
