// The cluster tools against a stand-in client placed where the client is
// looked for: its argument vectors, output, exit status and time limit.
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <sstream>

#include <cstdlib>

#include "agents/agent_hub.h"
#include "base/task.h"
#include "support/test_env.h"
#include "tools/vask/vask_tools.h"

namespace kv {
namespace {

using Strings = std::vector<std::string>;

// Runs the vask tools against a script that logs each start as one JSON line and then behaves as
// FAKE_VASK_MODE says. A test picks a mode, calls a tool and checks the reply, the logged
// arguments or both. Log path and mode travel in the environment, so they must be set before the
// call. A mode the script does not know, such as "silent", prints nothing and exits with 0. The
// flushes matter: Python buffers output to a pipe, and text still in the buffer is lost when a
// signal ends the process.
constexpr const char* fakeClient = R"(#!/usr/bin/python3
import json, os, sys, time
with open(os.environ["FAKE_VASK_LOG"], "a") as f:
    f.write(json.dumps({"args": sys.argv[1:], "path": os.environ.get("PATH"), "home": os.environ.get("HOME")}) + "\n")
mode = os.environ.get("FAKE_VASK_MODE", "")
if mode == "echo":
    print("OK", " ".join(sys.argv[1:]))
elif mode == "mixed":
    for stream, text in ((sys.stdout, "eins\n"), (sys.stderr, "zwei\n"), (sys.stdout, "drei\n")):
        stream.write(text)
        stream.flush()
        time.sleep(0.05)
elif mode == "fail":
    print("kaputt")
    sys.exit(3)
elif mode == "silentfail":
    sys.exit(4)
elif mode == "big":
    sys.stdout.write("a" * 10000 + "ö" * 20000)
elif mode == "hang":
    print("läuft", flush=True)
    time.sleep(30)
elif mode == "hangsilent":
    time.sleep(30)
)";

// The path, time limit and confirmer are shared settings, so SetUp saves them and TearDown
// restores them, which GoogleTest also does after a failed assertion. The two environment
// variables are not restored; the next SetUp overwrites both.
class VaskToolsTest : public test::DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        AgentHub::resetSharedForTesting();
        client = dataDir() / "vask";
        test::writeFile(client, fakeClient);
        chmod(client.c_str(), 0755);
        savedPath = VaskTools::clientPath();
        VaskTools::clientPath() = client;
        savedLimit = VaskTools::timeLimit();
        savedConfirmer = VaskTools::confirmer();
        // Plays the user: it notes what would be shown and answers with the value allow has at
        // that moment, so a test changes the answer by setting the flag. It captures this and must
        // not outlive the fixture; TearDown puts the saved confirmer back.
        VaskTools::confirmer() = [this](std::string helper, std::string titel, std::string bild,
                                        std::string befehl) -> Task<bool> {
            asked.push_back({helper, titel, bild, befehl});
            co_return allow;
        };
        setenv("FAKE_VASK_LOG", (dataDir() / "calls.log").c_str(), 1);
        mode("echo");
        // Spürnase's conversation.
        session = std::make_shared<ChatSession>(AgentHub::shared().helpers.get()[1].id);
    }
    void TearDown() override {
        VaskTools::clientPath() = savedPath;
        VaskTools::timeLimit() = savedLimit;
        VaskTools::confirmer() = savedConfirmer;
        AgentHub::resetSharedForTesting();
    }
    static void mode(const char* m) { setenv("FAKE_VASK_MODE", m, 1); }

    // Waits for the tool's coroutine to finish, so the log and asked are complete when this
    // returns. The session decides which helper the call is made for.
    Json call(const std::string& name, Json args = Json::object()) {
        return runSync(VaskTools::call(name, std::move(args), session));
    }
    // The argument vectors the client received, in order.
    std::vector<Strings> runs() const {
        std::vector<Strings> out;
        std::istringstream lines(test::readFile(dataDir() / "calls.log"));
        // Splitting at line ends works even for commands that contain a newline, because
        // json.dumps writes it as an escape within the string.
        for (std::string line; std::getline(lines, line);)
            out.push_back(Json::parse(line).at("args").get<Strings>());
        return out;
    }
    static std::string text(const Json& r) { return r.at("content").at(0).at("text").get<std::string>(); }

    std::filesystem::path client;
    std::string savedPath;
    std::chrono::milliseconds savedLimit{};
    VaskTools::Confirmer savedConfirmer;
    std::shared_ptr<ChatSession> session;
    bool allow = true;
    std::vector<Strings> asked;
};

TEST_F(VaskToolsTest, ArgumentVectors) {
    // Names, paths and commands are trimmed at the ends, and a blank or non-string path counts as
    // not given. The line count must be a whole number: 12.0 becomes "12", while 12.5, the string
    // "50" or no value gives 200. Unknown arguments such as "egal" are ignored.
    struct Case {
        const char* tool;
        Json args;
        // An order's command stays one single argument after "--", with its quotes, "$HOME" and
        // inner newline unchanged. A blank image falls back to the default, and "--cpu" and
        // "--ram" appear just when given.
        Strings argv;
    } cases[] = {
        {"status", Json::object(), {"status"}},
        {"auftraege", {{"egal", 1}}, {"auftraege"}},
        {"log", {{"name", " job-1 "}, {"zeilen", 50}}, {"log", "job-1", "50"}},
        {"log", {{"name", "job-1"}}, {"log", "job-1", "200"}},
        {"log", {{"name", "job-1"}, {"zeilen", "50"}}, {"log", "job-1", "200"}},
        {"log", {{"name", "job-1"}, {"zeilen", 12.0}}, {"log", "job-1", "12"}},
        {"log", {{"name", "job-1"}, {"zeilen", 12.5}}, {"log", "job-1", "200"}},
        {"ls", Json::object(), {"ls"}},
        {"ls", {{"pfad", " \n "}}, {"ls"}},
        {"ls", {{"pfad", "/nas/mit leer zeichen"}}, {"ls", "/nas/mit leer zeichen"}},
        {"ls", {{"pfad", 7}}, {"ls"}},
        {"auftrag",
         {{"titel", "Rechnen"}, {"befehl", "python -c 'print(1)'"}, {"cpu", "2"}},
         {"auftrag", "--titel", "Rechnen", "--von", "kalvorine-spürnase", "--bild", "python:3.12-slim", "--cpu", "2",
          "--", "python -c 'print(1)'"}},
        {"auftrag",
         {{"titel", "T"}, {"befehl", " a; rm -rf $HOME \"x\" `y`\nz "}, {"bild", "  "}, {"ram", "4Gi"}},
         {"auftrag", "--titel", "T", "--von", "kalvorine-spürnase", "--bild", "python:3.12-slim", "--ram", "4Gi", "--",
          "a; rm -rf $HOME \"x\" `y`\nz"}},
        {"auftrag",
         {{"titel", "T"}, {"befehl", "b"}, {"bild", "alpine"}, {"cpu", "1"}, {"ram", "1Gi"}},
         {"auftrag", "--titel", "T", "--von", "kalvorine-spürnase", "--bild", "alpine", "--cpu", "1", "--ram", "1Gi",
          "--", "b"}},
    };
    std::vector<Strings> expected;
    for (const auto& c : cases) {
        auto r = call(c.tool, c.args);
        EXPECT_FALSE(r.at("isError").get<bool>()) << c.tool << text(r);
        expected.push_back(c.argv);
    }
    // Comparing the whole log at once also catches a call that started the client twice or not at
    // all.
    EXPECT_EQ(runs(), expected);
    // Just the three "auftrag" cases ask the user. This has to be an ASSERT, since the next line
    // indexes into the list.
    ASSERT_EQ(asked.size(), 3u);
    // The user is shown the values the client gets: the trimmed command and the default image in
    // place of the blank one.
    EXPECT_EQ(asked[1], (Strings{"Spürnase", "T", "python:3.12-slim", "a; rm -rf $HOME \"x\" `y`\nz"}));

    auto log = Json::parse(test::readFile(dataDir() / "calls.log").substr(0, test::readFile(dataDir() / "calls.log").find('\n')));
    // The client gets this fixed search path whatever PATH the test program has. The script still
    // starts because its first line names the interpreter by its full path.
    EXPECT_EQ(log.at("path"), "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(log.at("home"), g_get_home_dir());
}

TEST_F(VaskToolsTest, RefusalsRunNothing) {
    // Tool names are matched exactly, so "status " with a trailing space is unknown. Arguments are
    // trimmed before they are checked, so " --all" is still caught by its leading dash and a title
    // of one space counts as missing.
    struct Case {
        const char* tool;
        Json args;
        std::string answer;
    } cases[] = {
        {"status ", Json::object(), "Unbekanntes vask-Werkzeug status ."},
        {"", Json::object(), "Unbekanntes vask-Werkzeug ."},
        {"log", Json::object(), "Name fehlt."},
        {"log", {{"name", "  "}}, "Name fehlt."},
        {"log", {{"name", "-f"}}, "Der Name darf nicht mit „-“ beginnen."},
        {"log", {{"name", " --all"}}, "Der Name darf nicht mit „-“ beginnen."},
        {"ls", {{"pfad", "--help"}}, "Der Pfad darf nicht mit „-“ beginnen."},
        {"auftrag", {{"titel", "T"}}, "Titel und Befehl nötig."},
        {"auftrag", {{"befehl", "b"}, {"titel", " "}}, "Titel und Befehl nötig."},
    };
    for (const auto& c : cases) {
        auto r = call(c.tool, c.args);
        EXPECT_EQ(r, (Json{{"content", Json::array({Json{{"type", "text"}, {"text", c.answer}}})}, {"isError", true}}))
            << c.tool << c.args.dump();
    }
    // A background run never gets to ask.
    session->background.set(true);
    EXPECT_EQ(text(call("auftrag", {{"titel", "T"}, {"befehl", "b"}})),
              "Automatische Läufe dürfen keine vask-Aufträge starten.");
    // The background refusal comes before the confirmer, not after a question nobody could answer.
    EXPECT_TRUE(asked.empty());
    // The read-only tools work in background runs.
    EXPECT_FALSE(call("status").at("isError").get<bool>());
    // Without this the next order would be refused as a background run and never reach the
    // confirmer.
    session->background.set(false);
    // The user says no.
    allow = false;
    EXPECT_EQ(text(call("auftrag", {{"titel", "T"}, {"befehl", "b"}})), "Der Nutzer hat den Auftrag abgelehnt.");
    EXPECT_EQ(asked.size(), 1u);
    // Covers the whole test: of all the calls above, just the background "status" started the
    // client.
    EXPECT_EQ(runs(), (std::vector<Strings>{{"status"}}));
}

TEST_F(VaskToolsTest, OutputAndExitStatus) {
    // Both output streams end up in one text, in the order written. A nonzero exit code sets
    // isError, but the code itself is named just when there is no output: "fail" exits with 3 and
    // still answers only "kaputt".
    struct Case {
        const char* mode;
        std::string text;
        bool error;
    } cases[] = {
        {"echo", "OK status\n", false},
        {"mixed", "eins\nzwei\ndrei\n", false},
        {"fail", "kaputt\n", true},
        {"silent", "(keine Ausgabe, Code 0)", false},
        {"silentfail", "(keine Ausgabe, Code 4)", true},
    };
    for (const auto& c : cases) {
        mode(c.mode);
        auto r = call("status");
        EXPECT_EQ(text(r), c.text) << c.mode;
        EXPECT_EQ(r.at("isError").get<bool>(), c.error) << c.mode;
    }
    // The last 20,000 characters, counted as the user sees them.
    mode("big");
    // The script writes 10,000 "a" and then 20,000 "ö", which is 50,000 bytes. The last 20,000
    // characters are exactly the umlauts; a limit in bytes would keep only 10,000 of them.
    EXPECT_EQ(text(call("status")), [] {
        std::string s;
        for (int i = 0; i < 20000; ++i) s += "ö";
        return s;
    }());

    VaskTools::clientPath() = (dataDir() / "fehlt").string();
    auto missing = call("status");
    EXPECT_TRUE(missing.at("isError").get<bool>());
    // Only the start of the message is compared; the actual text is printed if the check fails.
    EXPECT_EQ(text(missing).rfind("vask startet nicht: ", 0), 0u) << text(missing);
    EXPECT_FALSE(VaskTools::clientAvailable());
    VaskTools::clientPath() = client;
    // The path is looked at anew on each query, so availability returns as soon as it points to
    // the script again.
    EXPECT_TRUE(VaskTools::clientAvailable());
}

TEST_F(VaskToolsTest, AClientThatRunsTooLongIsAskedToTerminate) {
    // Whenever the request comes, the silent client ends with the signal's number.
    VaskTools::timeLimit() = std::chrono::milliseconds(300);
    mode("hangsilent");
    auto r = call("status");
    // 15 is SIGTERM: a client ended by a signal is reported with the signal's number as its code,
    // and counts as an error.
    EXPECT_EQ(text(r), "(keine Ausgabe, Code 15)");
    EXPECT_TRUE(r.at("isError").get<bool>());
    // What the client printed before is its answer; the limit leaves it time
    // to start even on a busy machine.
    VaskTools::timeLimit() = std::chrono::milliseconds(3000);
    mode("hang");
    r = call("status");
    // Since there is output, no code is added to the text; only isError shows that the client was
    // cut off.
    EXPECT_EQ(text(r), "läuft\n");
    EXPECT_TRUE(r.at("isError").get<bool>());
}

}  // namespace
}  // namespace kv
