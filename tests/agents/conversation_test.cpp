// Whole turns of a conversation with the scripted stand-in for the Claude
// Code CLI: the real launch, pipes, interpreter and MCP endpoint.
#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "agents/activity_lines.h"
#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "agents/cli_launch.h"
#include "base/base64.h"
#include "base/text.h"
#include "core/browser.h"
#include "core/files.h"
#include "core/store.h"
#include "core/typed_passwords.h"
#include "mcp/mcp_server.h"
#include "support/claude_stand_in.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace kv;
using Kind = ChatMessage::Kind;
using kv::test::waitUntil;

namespace {

Json turn(std::initializer_list<Json> actions) { return Json(actions); }
// Extra keys such as session, noInit or ignoreTerm sit beside the turns in the same object and set
// how this one child behaves.
Json launch(std::initializer_list<Json> turns, Json extra = Json::object()) {
    extra["turns"] = Json(turns);
    return extra;
}
Json say(const std::string& text) { return Json{{"say", text}}; }
Json result(double cost, const std::string& text = "") {
    Json r = {{"cost", cost}};
    if (!text.empty()) r["text"] = text;
    return Json{{"result", r}};
}

// Comparing the kinds as one list pins the number and the order of the messages together, so an
// extra error or info message fails the test too.
std::vector<Kind> kinds(const ChatSession& s) {
    std::vector<Kind> out;
    for (const auto& m : s.messages.get()) out.push_back(m.kind);
    return out;
}

// Reads the file on disk instead of the session in memory, so it shows what would survive a
// restart. Without a file the list is empty, which is why callers check for that or use at().
std::vector<ChatSession::Saved> storedChats() {
    auto j = Files::read("chats.json");
    return j ? decode<std::vector<ChatSession::Saved>>(*j) : std::vector<ChatSession::Saved>{};
}

std::string argAfter(const Json& argv, const std::string& name) {
    for (std::size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == name) return argv[i + 1].get<std::string>();
    return "<none>";
}

bool hasArg(const Json& argv, const std::string& name) {
    return std::find(argv.begin(), argv.end(), Json(name)) != argv.end();
}

class Conversation : public kv::test::DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        AgentHub::resetSharedForTesting();
        // A launch waits for the endpoint, so without this call a turn would end with the error
        // that the browser tools are not ready.
        MCPServer::shared().start();
        s = AgentHub::shared().panelSession();
    }
    void TearDown() override {
        // The fixture's own reference goes first, so the hub is reset without a session still held
        // from here. The tabs belong to the process-wide browser and would otherwise show up in a
        // later test.
        s.reset();
        AgentHub::resetSharedForTesting();
        Browser::shared().tabs.set({});
    }
    // Relies on send setting isRunning before it returns; otherwise this could succeed before the
    // turn has begun.
    bool turnEnds() { return waitUntil([&] { return !s->isRunning.get(); }); }
    // Says more than turnEnds: after a normal turn the child lives on, so this becomes true when
    // it exits by itself, is shut down or runs in the background.
    bool childEnds() { return waitUntil([&] { return !s->hasProcess(); }); }

    kv::test::ClaudeStandIn cli;
    std::shared_ptr<ChatSession> s;
};

}  // namespace

TEST_F(Conversation, AWholeTurn) {
    Json navigate = {{"url", "https://example.org/preise"}};
    cli.script(Json::array({launch({turn({
        say("Ich sehe nach."),
        Json{{"tool", {{"id", "toolu_1"}, {"name", "mcp__kalvorine__navigate"}, {"input", navigate}}}},
        Json{{"toolResult", {{"id", "toolu_1"}, {"is_error", true},
                             {"content", Json::array({{{"type", "text"}, {"text", "Seite lädt nicht"}}})}}}},
        say("Die Seite ist nicht erreichbar."),
        result(0.0008, "Die Seite ist nicht erreichbar."),
    })}, {{"session", "sitzung-a"}})}));

    // The blanks and the newline around the text are trimmed before it becomes the title, the
    // message and the prompt.
    s->send("  Was kostet das?\n", false, false);
    EXPECT_TRUE(s->isRunning.get());
    EXPECT_EQ(s->title.get(), "Was kostet das?");
    ASSERT_TRUE(turnEnds());

    // The tool's result makes no message of its own; it marks the tool message as failed and fills
    // its detail. The result event repeats the last answer word for word and must not add a fifth
    // message.
    EXPECT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::assistant, Kind::tool, Kind::assistant}));
    const auto& m = s->messages.get();
    EXPECT_EQ(m[0].text, "Was kostet das?");
    EXPECT_FALSE(m[0].detail);
    EXPECT_EQ(m[1].text, "Ich sehe nach.");
    EXPECT_EQ(m[2].text, Tools::describe("mcp__kalvorine__navigate", navigate));
    EXPECT_TRUE(m[2].done && m[2].failed);
    EXPECT_EQ(m[2].detail, "Seite lädt nicht");
    EXPECT_EQ(m[3].text, "Die Seite ist nicht erreichbar.");
    for (const auto& msg : m) EXPECT_TRUE(msg.done);
    EXPECT_DOUBLE_EQ(s->cost.get(), 0.0008);
    EXPECT_EQ(s->claudeSessionID.get(), "sitzung-a");
    EXPECT_TRUE(s->hasProcess());  // kept for the next turn

    auto stored = storedChats();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0].messages.size(), 4u);
    EXPECT_EQ(stored[0].claudeSessionID, "sitzung-a");

    // These are the raw lines the child read from its input: one message is one line of JSON, with
    // the text in a content block.
    auto lines = cli.received(0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], Json::parse(R"({"type":"user","message":{"role":"user",
        "content":[{"type":"text","text":"Was kostet das?"}]}})"));
}

TEST_F(Conversation, TurnsOnOneChildAndTheCostOfEachChild) {
    cli.script(Json::array({
        launch({turn({say("Eins."), result(0.0008, "Eins.")}), turn({say("Zwei."), result(0.0004, "Zwei.")})}),
        launch({turn({say("Drei."), result(0.0001, "Drei.")})}),
    }));
    s->send("Erste Frage", false, false);
    ASSERT_TRUE(turnEnds());
    s->send("Zweite Frage", false, false);
    EXPECT_EQ(s->messages->back().detail, std::nullopt);  // not a follow-up: the first turn had ended
    ASSERT_TRUE(turnEnds());
    EXPECT_EQ(cli.launches().size(), 1u);
    EXPECT_EQ(cli.prompts(0), (std::vector<std::string>{"Erste Frage", "Zweite Frage"}));
    // The CLI reports 0.0008 and then its running total 0.0012.
    EXPECT_DOUBLE_EQ(s->cost.get(), 0.0012);
    EXPECT_EQ(s->title.get(), "Erste Frage");

    // Ends the child between two turns, so the third message needs a new launch. The session's
    // cost grows by the difference to the same child's last total: 0.0008, then 0.0012, then
    // 0.0012 + 0.0001 = 0.0013. Measured against the old child's total, the third step would be
    // 0.0001 - 0.0012 and lower the cost.
    s->shutdown();
    ASSERT_TRUE(childEnds());
    s->send("Dritte Frage", false, false);
    ASSERT_TRUE(turnEnds());
    ASSERT_EQ(cli.launches().size(), 2u);
    EXPECT_DOUBLE_EQ(s->cost.get(), 0.0013);  // a new child's first total counts whole
    EXPECT_EQ(s->messages->back().text, "Drei.");
}

TEST_F(Conversation, LaunchArgumentsEnvironmentAndConfigFile) {
    // The child's environment is derived from that of this process, so the variables are set here
    // and removed after the turn. Two of them must be filtered out; the third shows that an
    // unrelated one gets through.
    g_setenv("ANTHROPIC_API_KEY", "sk-aus-der-umgebung", TRUE);
    g_setenv("CLAUDE_CODE_ENTRYPOINT", "cli", TRUE);
    g_setenv("KV_BLEIBT", "ja", TRUE);
    // This is a copy; the changes take effect for the launch through update.
    Helper helper = AgentHub::shared().helper(s->helperID.get());
    // The two skills together open seven built-in tools, which the arguments list in alphabetical
    // order. The effort is cleared so that the default, "high", has to be filled in.
    helper.skills = {"websuche", "dateien"};
    helper.effort = std::nullopt;
    helper.model = "opus";
    AgentHub::shared().update(helper);
    // A session id that is already known makes even the first launch of this conversation a
    // resumed one.
    s->claudeSessionID.set("fruehere-sitzung");

    cli.script(Json::array({launch({turn({say("Ok."), result(0.0001, "Ok.")})})}));
    // The prompt names the minute of the launch, which lies between these two.
    const std::string promptBefore = s->systemPrompt(helper);
    s->send("Hallo", false, false);
    ASSERT_TRUE(turnEnds());
    const std::string promptAfter = s->systemPrompt(helper);
    g_unsetenv("ANTHROPIC_API_KEY");
    g_unsetenv("CLAUDE_CODE_ENTRYPOINT");
    g_unsetenv("KV_BLEIBT");

    auto launches = cli.launches();
    ASSERT_EQ(launches.size(), 1u);
    const Json& argv = launches[0]["argv"];
    // 22 fixed arguments, plus two for --resume and two for --add-dir. The positions checked below
    // rest on this count: 11 is the configuration path, 13 the tools and 21 the model.
    ASSERT_EQ(argv.size(), 26u);
    EXPECT_EQ(argv[10], "--mcp-config");
    EXPECT_EQ(argv[13], "Edit,Glob,Grep,Read,WebFetch,WebSearch,Write");
    EXPECT_EQ(argAfter(argv, "--effort"), "high");
    EXPECT_EQ(argAfter(argv, "--allowedTools"), "mcp__kalvorine__*,Edit,Glob,Grep,Read,WebFetch,WebSearch,Write");
    // Whole: the prompt of the minute before or after the launch.
    EXPECT_THAT(argAfter(argv, "--system-prompt"), testing::AnyOf(promptBefore, promptAfter));
    EXPECT_EQ(argv[20], "--model");
    EXPECT_EQ(argv[21], "opus");
    EXPECT_EQ(argv[22], "--resume");
    EXPECT_EQ(argv[23], "fruehere-sitzung");
    EXPECT_EQ(argv[24], "--add-dir");
    EXPECT_EQ(argv[25], g_get_home_dir());

    const Json& env = launches[0]["env"];
    EXPECT_FALSE(env.contains("ANTHROPIC_API_KEY"));
    EXPECT_FALSE(env.contains("CLAUDE_CODE_ENTRYPOINT"));
    EXPECT_EQ(env["KV_BLEIBT"], "ja");
    EXPECT_EQ(env["MCP_TOOL_TIMEOUT"], "1800000");
    EXPECT_EQ(env["PATH"], std::string(g_get_home_dir()) + "/.local/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(launches[0]["cwd"], (Files::dir() / "claude-arbeitsordner").string());

    // The configuration is a private file, not command-line text.
    const Json& config = launches[0]["config"];
    EXPECT_EQ(config["mode"], "0o600");
    EXPECT_EQ(config["path"], argv[11]);
    // Position 0 means that the path begins with the data folder.
    EXPECT_EQ(argv[11].get<std::string>().find(Files::dir().string()), 0u);
    Json servers = Json::parse(config["text"].get<std::string>())["mcpServers"];
    // The port is known once the endpoint runs, so the expected address is put together here. The
    // turn is over and its launch waited for the endpoint, so the value is there to be read.
    int port = *MCPServer::shared().readyWaiter().peek();
    EXPECT_EQ(servers, Json::parse(R"({"kalvorine":{"type":"http","url":"http://127.0.0.1:)" + std::to_string(port) +
                                   "/mcp/" + s->token + R"(","headers":{"Authorization":"Bearer )" +
                                   MCPServer::shared().secret() + R"("}}})"));
    // Other processes on the machine can read a command line, so the secret may stand in the file
    // but in no argument.
    for (const auto& arg : argv) EXPECT_EQ(arg.get<std::string>().find(MCPServer::shared().secret()), std::string::npos);

    std::filesystem::path file = config["path"].get<std::string>();
    EXPECT_TRUE(std::filesystem::exists(file));
    // The file is checked before and after this call with no waiting in between, so shutdown
    // itself has to remove it and not the later exit of the child.
    s->shutdown();
    EXPECT_FALSE(std::filesystem::exists(file));  // gone once the child is asked to end
    ASSERT_TRUE(childEnds());
}

TEST_F(Conversation, AToolCalledOverTheEndpoint) {
    const std::string jpeg = "\xff\xd8\xff\xe0 ein Bild";
    std::string seenToken;
    Json seenArguments;
    // The parameters are taken by value, so they live in the coroutine's own frame. The captured
    // variables are locals of this test, so the entry is replaced again below once the turn is
    // over.
    MCPServer::shared().setToolCallEntry([&](std::string name, Json arguments, std::string token, bool) -> Task<Json> {
        seenToken = token;
        seenArguments = arguments;
        co_return Json{{"content", Json::array({{{"type", "image"}, {"data", base64Encode(jpeg)}, {"mimeType", "image/jpeg"}},
                                                {{"type", "text"}, {"text", "Titel: Start – " + name}}})}};
    });
    Json args = {{"tab", "abc123"}};
    // The child calls the tool by its short name over HTTP; the conversation shows it under the
    // full name, mcp__kalvorine__look.
    cli.script(Json::array({launch({turn({Json{{"mcp", {{"id", "toolu_7"}, {"name", "look"}, {"arguments", args}}}},
                                          say("Ich sehe die Startseite."), result(0.002, "Ich sehe die Startseite.")})})}));
    s->send("Schau dir die Seite an", false, false);
    ASSERT_TRUE(turnEnds());
    MCPServer::shared().setToolCallEntry(callWithoutConversations);

    // The token is the last part of the address in the child's configuration, and through it a
    // call finds its way back to this conversation.
    EXPECT_EQ(seenToken, s->token);
    EXPECT_EQ(seenArguments, args);
    ASSERT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::tool, Kind::assistant}));
    const auto& tool = s->messages->at(1);
    EXPECT_EQ(tool.text, Tools::describe("mcp__kalvorine__look", args));
    EXPECT_TRUE(tool.done);
    EXPECT_FALSE(tool.failed);
    // The answer is split up: its text part becomes the detail, its image part is decoded from
    // base64 back to the same bytes.
    EXPECT_EQ(tool.detail, "Titel: Start – look");
    ASSERT_TRUE(tool.image);
    EXPECT_EQ(*tool.image, jpeg);
    // The image stays in memory and is not saved. The search covers the whole dump, so the word
    // "image" must not occur in the scripted texts either.
    EXPECT_FALSE(storedChats().at(0).toJson().dump().find("image") != std::string::npos);
}

TEST_F(Conversation, OutputLinesThatAreNotEvents) {
    // The first four lines are an array, plain text, an empty line and a number; none of them may
    // add a message or end the turn. The next event is cut within the key "text", with a pause
    // that makes it arrive in two pieces, so the reader has to keep half a line until the rest
    // comes. The result's line break is late in the same way. With noInit the turn has to work
    // without a first event that names the session.
    cli.script(Json::array({launch({turn({
        Json{{"line", "[1,2]"}}, Json{{"line", "kein JSON"}}, Json{{"line", ""}}, Json{{"line", "17"}},
        Json{{"raw", R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","te)"}},
        Json{{"sleep", 150}},
        Json{{"raw", "xt\":\"Hallo\"}}}\n{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"Hallo!\"}]}}\n"}},
        Json{{"raw", "{\"type\":\"result\",\"is_error\":false,\"result\":\"Hallo!\",\"total_cost_usd\":0.5}"}},
        Json{{"sleep", 100}},
        Json{{"raw", "\n"}},
    })}, {{"noInit", true}})}));
    s->send("Hallo", false, false);
    ASSERT_TRUE(turnEnds());
    EXPECT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::assistant}));
    // The streamed part said "Hallo" and the complete message "Hallo!": the complete text replaces
    // the streamed one instead of following it.
    EXPECT_EQ(s->messages->back().text, "Hallo!");
    EXPECT_DOUBLE_EQ(s->cost.get(), 0.5);
}

TEST_F(Conversation, TheChildEndsDuringATurn) {
    // Adding 1000 and dropping the first digit pads the number to three places, so the lines run
    // from "Zeile 000" to "Zeile 199". With its newline, a line has 10 characters, which makes
    // 2000 in all.
    const std::string long2000 = [] {
        std::string t;
        for (int i = 0; i < 200; ++i) t += "Zeile " + std::to_string(1000 + i).substr(1) + "\n";  // 10 chars each
        return t;
    }();
    struct Case {
        const char* what;
        // Either a single action or an array of them; the loop below wraps the single one.
        Json stderrActions;
        int status;
        std::string expected;
    };
    // In the third case the last 1500 characters start at "Zeile 050". Trimming takes the final
    // newline, and the last 400 of the remaining 1499 start at 1099, on the newline before "Zeile
    // 160", so trimming comes before the cut and not after it. In the fourth, the stray byte and
    // the unfinished character each become U+FFFD; the literal is split before "A" because the hex
    // escape would otherwise swallow it. In the last, two halves written 150 ms apart must still
    // give one "ä".
    const Case cases[] = {
        {"a tail", Json{{"stderr", "Error: fetch failed\n  at x\n"}}, 3, "Claude wurde beendet: Error: fetch failed\n  at x"},
        {"only blank lines", Json{{"stderr", "\n  \n\n"}}, 1, "Claude wurde beendet (Code 1)."},
        {"the last 400 of the last 1500", Json{{"stderr", long2000}}, 2,
         "Claude wurde beendet: " + kv::trimBlanksAndNewlines(long2000.substr(long2000.size() - 1500)).substr(1500 - 1 - 400)},
        {"invalid UTF-8", Json{{"stderrHex", "4b61707574743a20ff41c3"}}, 4, "Claude wurde beendet: Kaputt: \xEF\xBF\xBD" "A\xEF\xBF\xBD"},
        {"a character cut by two writes", Json::array({Json{{"stderrHex", "4bc3"}}, Json{{"sleep", 150}}, Json{{"stderrHex", "a4"}}}),
         5, "Claude wurde beendet: Kä"},
    };
    for (const auto& c : cases) {
        // A new conversation for each case keeps the messages at fixed positions: question,
        // streamed answer, error.
        s = AgentHub::shared().newChat();
        // The answer is left unfinished on purpose: there is a streamed piece, but no complete
        // message and no result before the exit.
        Json script = Json::array({launch({turn({Json{{"line", R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Ich fang"}}})"}}})})});
        auto& actions = script[0]["turns"][0];
        for (const auto& a : c.stderrActions.is_array() ? c.stderrActions : Json::array({c.stderrActions})) actions.push_back(a);
        actions.push_back(Json{{"sleep", 50}});
        actions.push_back(Json{{"exit", c.status}});
        cli.script(script);
        // The recorded launches add up across the cases although the script is replaced, so the
        // count before sending is the index of this case's launch.
        std::size_t before = cli.launches().size();
        s->send("Los", false, false);
        ASSERT_TRUE(turnEnds()) << c.what;
        ASSERT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::assistant, Kind::error})) << c.what;
        EXPECT_EQ(s->messages->at(1).text, "Ich fang") << c.what;  // the streamed answer stays, done
        EXPECT_TRUE(s->messages->at(1).done);
        EXPECT_EQ(s->messages->at(2).text, c.expected) << c.what;
        EXPECT_FALSE(s->hasProcess());
        auto file = cli.launches().at(before)["config"]["path"].get<std::string>();
        // The child ended by itself here, without stop or shutdown, and its configuration file
        // must be gone all the same.
        EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
    }
}

TEST_F(Conversation, AMessageTheCliNoLongerTakesEndsTheTurnAsANotStartedCli) {
    // The first child stops reading its input during its first turn and
    // lives on; the next message cannot be written to it.
    cli.script(Json::array({
        launch({turn({Json{{"closeStdin", true}}, say("Eins."), result(0.001, "Eins."), Json{{"sleep", 60000}}})}),
        launch({turn({say("Wieder da."), result(0.001, "Wieder da.")})}),
    }));
    // This turn ends normally although the child has already closed its input. Its long sleep
    // afterwards keeps it from exiting, so the error that follows comes from the failed write and
    // not from the child's end.
    s->send("Eins", false, false);
    ASSERT_TRUE(turnEnds());
    s->send("Zwei", false, false);
    ASSERT_TRUE(turnEnds());
    ASSERT_TRUE(childEnds());
    ASSERT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::assistant, Kind::user, Kind::error}));
    EXPECT_TRUE(s->messages->back().text.starts_with("Claude ließ sich nicht starten: ")) << s->messages->back().text;
    // The reason behind the prefix is not pinned; there just has to be one.
    EXPECT_GT(s->messages->back().text.size(), std::string("Claude ließ sich nicht starten: ").size());

    // The next message starts a new CLI.
    s->send("Drei", false, false);
    ASSERT_TRUE(turnEnds());
    EXPECT_EQ(s->messages->back().text, "Wieder da.");
    EXPECT_EQ(cli.launches().size(), 2u);
}

TEST_F(Conversation, AResumedSessionWithTheNextChild) {
    cli.script(Json::array({
        launch({turn({say("Eins."), result(0.001, "Eins."), Json{{"exit", 0}}})}, {{"session", "sitzung-x"}}),
        launch({turn({say("Weiter."), result(0.001, "Weiter.")})}),
    }));
    s->send("Eins", false, false);
    ASSERT_TRUE(turnEnds());
    // The second message has to wait for the exit, or it could still go to the first child and no
    // resumed launch would happen.
    ASSERT_TRUE(childEnds());  // ended between turns: no trace
    EXPECT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::assistant}));
    s->send("Zwei", false, false);
    ASSERT_TRUE(turnEnds());
    auto launches = cli.launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_FALSE(hasArg(launches[0]["argv"], "--resume"));
    // The id was not set by the test: it was learned from the first child, which reported
    // "sitzung-x".
    EXPECT_EQ(argAfter(launches[1]["argv"], "--resume"), "sitzung-x");
    EXPECT_EQ(s->messages->back().text, "Weiter.");
}

TEST_F(Conversation, StopAndDeleteReleaseTheTabs) {
    auto other = Uuid::random();
    auto own1 = BrowserTab::create(), own2 = BrowserTab::create(), foreign = BrowserTab::create();
    // The foreign tab stands between the two own ones, so releasing has to go by the owner of a
    // tab and not by its place in the list.
    Browser::shared().tabs.set({own1, foreign, own2});

    // One streamed piece and then a long sleep keep the turn open, so stop meets a running child
    // and a half-finished answer.
    cli.script(Json::array({launch({turn({Json{{"line", dumpJson(Json{{"type", "stream_event"}, {"event",
        {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", "Arbeite"}}}}}})}},
        Json{{"sleep", 20000}}})})}));
    s->send("Mach was", false, false);
    ASSERT_TRUE(waitUntil([&] { return s->messages->size() == 2; }));
    for (auto& t : {own1, own2}) {
        t->agentSessionID.set(s->id);
        t->agentPointer.set(PagePoint{10, 20});
    }
    foreign->agentSessionID.set(other);
    foreign->agentPointer.set(PagePoint{1, 2});
    // Set by hand to show that stopping leaves the id alone, so the next message can resume the
    // session.
    s->claudeSessionID.set("bleibt");
    auto file = cli.launches().at(0)["config"]["path"].get<std::string>();

    // Everything up to the missing file is checked without running the event loop, so stop has to
    // do it all before it returns.
    s->stop();
    EXPECT_FALSE(s->isRunning.get());
    EXPECT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::assistant, Kind::info}));
    EXPECT_EQ(s->messages->back().text, "Angehalten.");
    EXPECT_TRUE(s->messages->at(1).done);
    for (auto& t : {own1, own2}) {
        EXPECT_FALSE(t->agentSessionID.get());
        EXPECT_FALSE(t->agentPointer.get());
    }
    EXPECT_EQ(foreign->agentSessionID.get(), other);
    EXPECT_TRUE(foreign->agentPointer.get());
    EXPECT_EQ(s->claudeSessionID.get(), "bleibt");
    EXPECT_FALSE(s->hasProcess());
    EXPECT_FALSE(std::filesystem::exists(file));
    kv::test::pump(std::chrono::milliseconds(300));
    EXPECT_EQ(s->messages->size(), 3u);  // the ended child adds nothing

    // Deleting a running conversation ends its turn and frees its tabs.
    s->send("Noch mal", false, false);
    ASSERT_TRUE(waitUntil([&] { return s->messages->size() == 5; }));
    // Stop has released this tab, so it is claimed again for deletion to have something to free.
    own1->agentSessionID.set(s->id);
    AgentHub::shared().deleteSession(s);
    EXPECT_FALSE(s->isRunning.get());
    EXPECT_FALSE(own1->agentSessionID.get());
    EXPECT_FALSE(s->hasProcess());
    EXPECT_TRUE(s->messages->back().done);
    // The hub no longer finds the conversation, although the object lives on through the fixture's
    // reference.
    EXPECT_EQ(AgentHub::shared().session(std::optional<Uuid>(s->id)), nullptr);
}

TEST_F(Conversation, BackgroundRunsEndTheirChild) {
    for (bool silent : {true}) {  // with a notification: the desktop suite
        s = AgentHub::shared().newChat();
        // The flag makes the child end after its turn; in a panel conversation it would be kept.
        // That is why the wait for its end below works without a shutdown.
        s->background.set(true);
        s->silent.set(silent);
        s->origin.set("Morgens");
        cli.script(Json::array({launch({turn({say("Drei Angebote gefunden."), result(0.01, "Drei Angebote gefunden.")})})}));
        std::size_t before = cli.launches().size();
        s->send("Suche Angebote", false, false);
        ASSERT_TRUE(turnEnds());
        ASSERT_TRUE(childEnds());
        EXPECT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::assistant}));
        // Position 19 is the value behind --system-prompt. The origin set above has to appear
        // there under the heading for automatic runs.
        EXPECT_NE(cli.launches().at(before)["argv"][19].get<std::string>().find("## Automatischer Lauf\n„Morgens“"),
                  std::string::npos);
    }
}

TEST_F(Conversation, MissingProgram) {
    kv::test::TempDir dir;
    auto notExecutable = dir.path() / "claude";
    kv::test::writeFile(notExecutable, "#!/bin/sh\n");
    for (std::string path : {std::string("/gibt/es/nicht/claude"), notExecutable.string()}) {
        Store::shared().settings.modify([&](Settings& st) { st.claudePath = path; });
        s = AgentHub::shared().newChat();
        s->send("Hallo", false, false);
        ASSERT_TRUE(turnEnds());
        ASSERT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::error}));
        EXPECT_EQ(s->messages->back().text,
                  "Claude ließ sich nicht starten: " + std::string(CliLaunch::missingProgram(path).what()));
    }
    EXPECT_TRUE(cli.launches().empty());
}

TEST_F(Conversation, SendingMessages) {
    auto page = BrowserTab::create(Uuid::random(), std::string("https://example.org/preise?x=1"), "Preise – Beispiel");
    auto other = BrowserTab::create(Uuid::random(), std::string("https://example.org/zwei"), "Zwei");
    Browser::shared().tabs.set({page, other});
    Browser::shared().selectedID.set(page->id);

    s->send(" \n\t ", true, false);  // blank: nothing at all
    EXPECT_TRUE(s->messages->empty());
    EXPECT_EQ(s->title.get(), "Neues Gespräch");
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "chats.json"));
    // A title given before the first message does not last: the first message replaces it, as
    // checked below. Later messages leave the title as it is.
    s->title.set("Vom Auslöser");

    // Each message sent uses up one scripted turn. The first two end without a result, so the
    // conversation is still running when the follow-ups arrive, and only the third turn closes it.
    cli.script(Json::array({launch({
        turn({Json{{"line", dumpJson(Json{{"type", "stream_event"}, {"event", {{"type", "content_block_delta"},
                                     {"delta", {{"type", "text_delta"}, {"text", "Moment"}}}}}})}}}),
        turn({}),
        turn({say("Fertig."), result(0.001, "Fertig.")}),
    })}));
    // The family emoji consists of several code points but counts as one character. The title is
    // cut after 60 such characters, so a cut by bytes or code points would give another text.
    const std::string first = "Öffne bitte die Preise 👨‍👩‍👧 und vergleiche alle Angebote der letzten Woche genau";
    // The second argument asks for the page line, the third marks the text as spoken.
    s->send(first, true, true);
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "chats.json"));  // saved before the child hears of it
    EXPECT_EQ(s->title.get(), kv::graphemePrefix(first, 60));
    EXPECT_EQ(kv::graphemeCount(s->title.get()), 60u);
    EXPECT_EQ(s->currentTabID.get(), page->id);
    // Waits for the streamed piece, so that the follow-ups are sent after the answer has begun and
    // come behind it in the list.
    ASSERT_TRUE(waitUntil([&] { return s->messages->size() == 2; }));

    // With another tab selected, a follow-up that took the page into account would change
    // currentTabID, even though it asks for the page line like the first message.
    Browser::shared().selectedID.set(other->id);
    s->send("Nur die mit Versand", true, false);
    s->send("und günstig", true, true);
    ASSERT_TRUE(turnEnds());
    EXPECT_EQ(s->currentTabID.get(), page->id);  // follow-ups carry no page line
    EXPECT_EQ(s->title.get(), kv::graphemePrefix(first, 60));

    const auto& m = s->messages.get();
    ASSERT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::assistant, Kind::user, Kind::user, Kind::assistant}));
    EXPECT_EQ(m[0].text, first);
    EXPECT_EQ(m[0].detail, "gesprochen");
    EXPECT_EQ(m[2].detail, "nachgereicht");
    // This message is both a follow-up and spoken. The detail has room for one mark, and the
    // spoken one wins; the prompt carries both.
    EXPECT_EQ(m[3].detail, "gesprochen");
    EXPECT_TRUE(m[1].done);  // a follow-up closes the streamed answer
    EXPECT_EQ(cli.prompts(0), (std::vector<std::string>{
        "[Der Nutzer schaut gerade auf Tab " + page->shortId() + ": „Preise – Beispiel“ – https://example.org/preise?x=1]\n\n"
        "(Der Nutzer sagt per Sprache:) " + first,
        "(Nachtrag, während du arbeitest:) Nur die mit Versand",
        "(Nachtrag, während du arbeitest:) (Der Nutzer sagt per Sprache:) und günstig",
    }));

    // A selected tab without an address adds nothing and leaves the current tab alone.
    auto empty = BrowserTab::create();
    Browser::shared().tabs.set({empty});
    Browser::shared().selectedID.set(empty->id);
    auto fresh = AgentHub::shared().newChat();
    cli.script(Json::array({launch({turn({say("Ja."), result(0.001, "Ja.")})})}));
    fresh->send("Hallo", true, false);
    ASSERT_TRUE(waitUntil([&] { return !fresh->isRunning.get(); }));
    // The index counts the launches of the whole test, so the second conversation's child is
    // number 1 although a new script was set.
    EXPECT_EQ(cli.prompts(1), std::vector<std::string>{"Hallo"});
    EXPECT_FALSE(fresh->currentTabID.get());
    EXPECT_EQ(fresh->title.get(), "Hallo");
}

TEST_F(Conversation, ThePageLineCarriesNoTypedPassword) {
    // A login form sent with GET puts the password into the address, and the
    // page shows it in its title.
    const std::string password = R"(Ge"h<e>i&m 'x%2F\ü+7!)";
    // Has to happen before sending, since the page line is built and masked at that moment.
    TypedPasswords::remember(password);
    // Neither place holds the password literally. In the address it is form-encoded, with the
    // blank as "+" and the percent sign as "%25"; in the title its special characters are HTML
    // entities. A search for the plain text would therefore miss both.
    auto page = BrowserTab::create(Uuid::random(),
                                   std::string("http://127.0.0.1:8080/anmelden?user=anna&pass=Ge%22h%3Ce%3Ei%26m+%27x%252F"
                                               "%5C%C3%BC%2B7%21&next=2025"),
                                   "Hallo anna, dein Passwort: Ge&quot;h&lt;e&gt;i&amp;m 'x%2F\\ü+7!");
    Browser::shared().tabs.set({page});
    Browser::shared().selectedID.set(page->id);
    s = AgentHub::shared().newChat();
    cli.script(Json::array({launch({turn({say("Ja."), result(0.001, "Ja.")})})}));
    s->send("Bin ich angemeldet?", true, false);
    ASSERT_TRUE(turnEnds());
    // The remembered passwords are shared by the process. They are forgotten before the
    // comparison, so a failing check leaves nothing behind for later tests.
    TypedPasswords::forgetAllForTesting();
    // The masking stops at the borders of the value: user=anna before it and next=2025 after it
    // stay readable.
    EXPECT_EQ(cli.prompts(0), std::vector<std::string>{"[Der Nutzer schaut gerade auf Tab " + page->shortId() +
                                                       ": „Hallo anna, dein Passwort: ••••“ – http://127.0.0.1:8080/"
                                                       "anmelden?user=anna&pass=••••&next=2025]\n\nBin ich angemeldet?"});
}

TEST(ConversationPrompt, Composition) {
    ChatSession::PageRef page{"a1b2c3", "Titel", "https://example.org/"};
    const std::string line = "[Der Nutzer schaut gerade auf Tab a1b2c3: „Titel“ – https://example.org/]\n\n";
    struct Case {
        bool spoken, followUp, withPage;
        std::string expected;
    };
    // The page line comes first, then the mark for a follow-up or for speech, then the text. In
    // the last two cases a page is passed in but left out, because a follow-up takes no page line;
    // when spoken as well, it has the follow-up mark first.
    const Case cases[] = {
        {false, false, false, "Text"},
        {false, false, true, line + "Text"},
        {true, false, true, line + "(Der Nutzer sagt per Sprache:) Text"},
        {true, false, false, "(Der Nutzer sagt per Sprache:) Text"},
        {false, true, true, "(Nachtrag, während du arbeitest:) Text"},
        {true, true, true, "(Nachtrag, während du arbeitest:) (Der Nutzer sagt per Sprache:) Text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatSession::prompt("Text", c.spoken, c.followUp, c.withPage ? std::optional(page) : std::nullopt),
                  c.expected);
}

// The CLI no longer has the stored session: it prints one failed result,
// writes the reason to stderr and exits with status 1.
TEST_F(Conversation, AResumeTargetThatIsGoneIsSentAgainWithoutResume) {
    s->claudeSessionID.set("alt-123");
    cli.script(Json::array({
        Json{{"resumeFailure", true}},
        launch({turn({say("Hallo zurück."), result(0.003, "Hallo zurück.")})}, {{"session", "neu-456"}}),
    }));
    s->send("Hallo?", false, false);
    ASSERT_TRUE(turnEnds());
    kv::test::pump(std::chrono::milliseconds(300));  // the first child's exit changes nothing
    EXPECT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::assistant}));
    EXPECT_EQ(s->messages->back().text, "Hallo zurück.");
    auto launches = cli.launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(argAfter(launches[0]["argv"], "--resume"), "alt-123");
    EXPECT_FALSE(hasArg(launches[1]["argv"], "--resume"));
    // The message goes out again word for word and without the follow-up mark, although it belongs
    // to a turn that was already running.
    EXPECT_EQ(cli.prompts(1), std::vector<std::string>{"Hallo?"});
    EXPECT_EQ(s->claudeSessionID.get(), "neu-456");
    EXPECT_EQ(storedChats().at(0).claudeSessionID, "neu-456");
    // The failed first launch adds nothing, so the total is that of the second child alone.
    EXPECT_DOUBLE_EQ(s->cost.get(), 0.003);
}

TEST_F(Conversation, ASecondStartFailureIsShownOnce) {
    s->claudeSessionID.set("alt-123");
    // This failure comes from the second child, which was started without --resume. Leaving out
    // the session again would change nothing, so the conversation has to give up here instead of
    // launching a third time.
    const std::string failure =
        R"({"type":"result","subtype":"error_during_execution","is_error":true,"num_turns":0,"session_id":"neu-1",)"
        R"("total_cost_usd":0,"errors":["No conversation found with session ID: neu-1"],)"
        R"("startup_failure_reason":"resume_target_not_found"})";
    cli.script(Json::array({
        Json{{"resumeFailure", true}},
        launch({turn({Json{{"line", failure}}, Json{{"stderr", "No conversation found with session ID: neu-1\n"}},
                      Json{{"exit", 1}}})}, {{"noInit", true}}),
    }));
    s->send("Hallo?", false, false);
    ASSERT_TRUE(turnEnds());
    ASSERT_TRUE(childEnds());
    kv::test::pump(std::chrono::milliseconds(500));
    EXPECT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::error}));
    // The same sentence arrives in the result's error list and on stderr, and the child exits with
    // status 1 as well; together they may make one error message.
    EXPECT_EQ(s->messages->back().text, "No conversation found with session ID: neu-1");
    EXPECT_EQ(cli.launches().size(), 2u);
    // The old id is dropped and the "neu-1" from the failed result is not taken over, in memory or
    // on disk, so the next message would start without a session to resume.
    EXPECT_FALSE(s->claudeSessionID.get());
    EXPECT_FALSE(storedChats().at(0).claudeSessionID);
}

TEST_F(Conversation, AResumeTargetNamedOnlyInTheErrorTextIsSentAgain) {
    s->claudeSessionID.set("alt-123");
    // This result lacks the startup_failure_reason field, and nothing is written to stderr. The
    // error text alone has to be enough to recognise the lost session.
    const std::string failure =
        R"({"type":"result","subtype":"error_during_execution","is_error":true,"num_turns":0,)"
        R"("session_id":"alt-123","total_cost_usd":0,"errors":["No conversation found with session ID: alt-123"]})";
    cli.script(Json::array({
        launch({turn({Json{{"line", failure}}, Json{{"exit", 1}}})}, {{"noInit", true}}),
        launch({turn({say("Neu da."), result(0.001, "Neu da.")})}, {{"session", "neu-9"}}),
    }));
    s->send("Hallo?", false, false);
    ASSERT_TRUE(turnEnds());
    kv::test::pump(std::chrono::milliseconds(300));
    EXPECT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::assistant}));
    auto launches = cli.launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_FALSE(hasArg(launches[1]["argv"], "--resume"));
    EXPECT_EQ(cli.prompts(1), std::vector<std::string>{"Hallo?"});
    EXPECT_EQ(s->claudeSessionID.get(), "neu-9");
}

// A child that was replaced may still write and end (a real CLI flushes its
// output on SIGTERM): neither its lines, nor half a line it leaves, nor its
// end reach the turn of the current child.
TEST_F(Conversation, AnEarlierChildsLateOutputAndEndChangeNothing) {
    auto delta = [](const std::string& text) {
        return dumpJson(Json{{"type", "stream_event"}, {"event", {{"type", "content_block_delta"},
                             {"delta", {{"type", "text_delta"}, {"text", text}}}}}});
    };
    // Without its last two characters and a newline this is an unfinished line. If it were kept
    // for the next child, that child's first line would be glued to it and lost.
    const std::string half = delta("Halb");
    // The timing makes the two children overlap: the first ignores the request to end and writes
    // about 700 ms after its result, then exits with status 3, while the second spends 1800 ms in
    // its turn.
    cli.script(Json::array({
        launch({turn({say("Eins."), result(0.001, "Eins."), Json{{"sleep", 700}}, Json{{"line", delta("Zu spät")}},
                      Json{{"raw", half.substr(0, half.size() - 2)}}, Json{{"stderr", "Abgebrochen\n"}},
                      Json{{"exit", 3}}})},
               {{"ignoreTerm", true}}),
        launch({turn({Json{{"sleep", 1800}}, Json{{"line", delta("Zwei.")}}, result(0.002, "Zwei.")})}),
    }));
    s->send("Eins", false, false);
    ASSERT_TRUE(turnEnds());
    // There is deliberately no wait for the child's end here; the next message has to start a new
    // child while the old one is still alive.
    s->shutdown();
    s->send("Zwei", false, false);
    ASSERT_TRUE(waitUntil([&] { return cli.launches().size() == 2; }));
    ASSERT_TRUE(turnEnds());
    kv::test::pump(std::chrono::milliseconds(300));
    EXPECT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::assistant, Kind::user, Kind::assistant}));
    EXPECT_EQ(s->messages->back().text, "Zwei.");
    EXPECT_TRUE(s->hasProcess());  // the current child is kept for the next turn
}

// These need a process in which the endpoint has not been started yet, as
// ctest gives every test.
class LaunchBeforeTheEndpoint : public kv::test::DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        // A started endpoint cannot serve these tests, so they are skipped. TearDown still runs
        // after a skip; s is empty then, and resetting it does nothing.
        if (MCPServer::shared().readyWaiter().settled()) GTEST_SKIP() << "the endpoint already runs in this process";
        AgentHub::resetSharedForTesting();
        s = AgentHub::shared().panelSession();
    }
    void TearDown() override {
        s.reset();
        AgentHub::resetSharedForTesting();
    }
    kv::test::ClaudeStandIn cli;
    std::shared_ptr<ChatSession> s;
};

TEST_F(LaunchBeforeTheEndpoint, AMessageDuringTheLaunchJoinsIt) {
    // The first scripted turn is empty, so the conversation stays open until the child has read
    // the second message.
    cli.script(Json::array({launch({turn({}), turn({say("Beides."), result(0.001, "Beides.")})})}));
    s->send("Eins", false, false);
    s->send("Zwei", false, false);
    // Gives a launch that does not wait time to show itself. The child may start after the
    // endpoint does, and then receives both messages in the order they were sent.
    kv::test::pump(std::chrono::milliseconds(200));
    EXPECT_TRUE(cli.launches().empty());
    MCPServer::shared().start();
    ASSERT_TRUE(waitUntil([&] { return !s->isRunning.get(); }));
    EXPECT_EQ(cli.launches().size(), 1u);
    EXPECT_EQ(cli.prompts(0), (std::vector<std::string>{"Eins", "(Nachtrag, während du arbeitest:) Zwei"}));
}

TEST_F(LaunchBeforeTheEndpoint, AStopDuringTheLaunchStartsNoChild) {
    cli.script(Json::array({launch({turn({say("Da."), result(0.001, "Da.")})})}));
    s->send("Eins", false, false);
    // Lets the launch reach its wait for the endpoint, so that stop interrupts it there.
    kv::test::pump(std::chrono::milliseconds(100));
    s->stop();
    MCPServer::shared().start();
    // The endpoint is ready now, so a launch that had merely been paused would go on within this
    // time and show up in the list.
    kv::test::pump(std::chrono::milliseconds(500));
    EXPECT_TRUE(cli.launches().empty());
    EXPECT_FALSE(s->hasProcess());
    EXPECT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::info}));

    s->send("Noch mal", false, false);
    ASSERT_TRUE(waitUntil([&] { return !s->isRunning.get(); }));
    EXPECT_EQ(cli.launches().size(), 1u);
    // The stopped message is not delivered later: the new child receives the second one alone, and
    // without a follow-up mark, because the stop had ended the turn.
    EXPECT_EQ(cli.prompts(0), std::vector<std::string>{"Noch mal"});
}

TEST_F(LaunchBeforeTheEndpoint, TheWaitForTheEndpointIsBounded) {
    s->send("Hallo", false, false);
    // Nothing starts the endpoint in this test. The 30 seconds leave room for the 10 seconds after
    // which the launch gives up by itself.
    ASSERT_TRUE(waitUntil([&] { return !s->isRunning.get(); }, std::chrono::seconds(30)));
    EXPECT_EQ(kinds(*s), (std::vector<Kind>{Kind::user, Kind::error}));
    EXPECT_EQ(s->messages->back().text,
              "Claude ließ sich nicht starten: Die Browser-Werkzeuge von Kalvorine sind nach 10 Sekunden noch nicht bereit.");
    EXPECT_TRUE(cli.launches().empty());
}
