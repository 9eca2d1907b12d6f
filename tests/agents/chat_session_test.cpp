/*
 * Checks how a ChatSession is stored, restored, created and stopped. One raw JSON record serves as
 * the base for two tests: the strictness test alters a key at a time and asks whether
 * Saved::fromJson still accepts it, and the restore test builds a session from it and compares
 * saved() with the input. The stop test needs the shared AgentHub, because ending a turn also
 * writes chats.json, and it therefore resets that hub around itself.
 */
#include "agents/chat_session.h"

#include <gtest/gtest.h>

#include <regex>

#include "agents/agent_hub.h"
#include "core/files.h"
#include "support/test_env.h"

using namespace kv;

namespace {

// The created time and the cost end in .25 and .125, which doubles hold exactly, so equality after
// a round trip is a fair check. The first message has a detail and the second has none, which
// covers both forms.
const char* savedRecord = R"({"id":"11111111-2222-4333-8444-555555555555",
  "helperID":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","title":"Preise","created":800000000.25,
  "origin":"Morgens","claudeSessionID":"abc-123","cost":0.125,
  "messages":[{"id":"22222222-3333-4444-8555-666666666666","kind":"user","text":"Hallo","detail":"gesprochen","done":true,"failed":false},
              {"id":"33333333-4444-4555-8666-777777777777","kind":"tool","text":"Klickt","done":true,"failed":true}]})";

// Counts only DecodeError as unreadable; another exception escapes and fails the test, so a wrong
// error type does not pass as a rejection.
bool readable(const Json& j) {
    try {
        ChatSession::Saved::fromJson(j);
        return true;
    } catch (const DecodeError&) {
        return false;
    }
}

}  // namespace

TEST(ChatSession, StrictnessOfStoredRecords) {
    Json base = Json::parse(savedRecord);
    // The unaltered record has to be readable, otherwise the rejections below would prove nothing.
    EXPECT_TRUE(readable(base));
    for (const char* key : {"id", "helperID", "title", "messages", "created", "cost"}) {
        // Two separate copies: one loses the key, the other holds null under it. For required keys
        // both must be refused.
        Json missing = base, null = base;
        missing.erase(key);
        null[key] = nullptr;
        EXPECT_FALSE(readable(missing)) << key;
        EXPECT_FALSE(readable(null)) << key;
    }
    for (const char* key : {"origin", "claudeSessionID"}) {
        Json missing = base;
        missing.erase(key);
        EXPECT_TRUE(readable(missing)) << key;
        // An absent value is left out again when written, and does not come back as null.
        EXPECT_FALSE(ChatSession::Saved::fromJson(missing).toJson().contains(key));
    }
    // A case without a value erases the key; one with a value replaces it. Json(nullptr) is a
    // value, so a null entry and a missing entry stay distinct.
    struct MessageCase {
        const char* what;
        const char* key;
        std::optional<Json> value;
        bool readable;
    };
    // Types are not converted, so the number 1 is no boolean for done. An extra key such as image
    // does not make a record unreadable.
    const MessageCase messageCases[] = {
        {"without detail", "detail", std::nullopt, true},
        {"null detail", "detail", Json(nullptr), true},
        {"without done", "done", std::nullopt, false},
        {"without failed", "failed", std::nullopt, false},
        {"done as number", "done", Json(1), false},
        {"unknown kind", "kind", Json("system"), false},
        {"kind info", "kind", Json("info"), true},
        {"without text", "text", std::nullopt, false},
        {"with an image key", "image", Json("AAAA"), true},
    };
    for (const auto& c : messageCases) {
        // Starts from a fresh copy, so alterations do not add up. Only the first message is
        // touched, and that one alone must decide the fate of the whole record.
        Json j = base;
        if (c.value)
            j["messages"][0][c.key] = *c.value;
        else
            j["messages"][0].erase(c.key);
        EXPECT_EQ(readable(j), c.readable) << c.what;
    }
}

TEST(ChatSession, MessagesRoundTripWithoutTheirPicture) {
    ChatMessage tool;
    tool.kind = ChatMessage::Kind::tool;
    tool.text = "Sieht sich die Seite an";
    tool.detail = "Titel: Start";
    tool.done = true;
    // These bytes are not valid UTF-8 and could not stand in a JSON string as they are.
    tool.image = std::make_shared<const std::string>("\xff\xd8jpeg");
    Json j = tool.toJson();
    EXPECT_FALSE(j.contains("image"));
    // Goes through text and not just the Json value, as a stored message would.
    ChatMessage back = ChatMessage::fromJson(Json::parse(dumpJson(j)));
    EXPECT_FALSE(back.image);
    EXPECT_NE(back, tool);  // differ only in the picture
    // A second allocation with the same bytes, so comparing the pointers would report a
    // difference.
    back.image = std::make_shared<const std::string>("\xff\xd8jpeg");
    EXPECT_EQ(back, tool);  // pictures compare by bytes

    ChatMessage plain;
    plain.text = "x";
    EXPECT_FALSE(plain.toJson().contains("detail"));
    EXPECT_EQ(ChatMessage::fromJson(plain.toJson()), plain);
}

TEST(ChatSession, NewConversation) {
    Uuid helper = Uuid::random();
    // Both belong to the same helper, so differing ids and tokens cannot come from it.
    ChatSession a(helper), b(helper);
    EXPECT_EQ(a.title.get(), "Neues Gespräch");
    EXPECT_EQ(a.cost.get(), 0.0);
    EXPECT_TRUE(a.messages->empty());
    EXPECT_EQ(a.helperID.get(), helper);
    EXPECT_FALSE(a.isRunning.get() || a.background.get() || a.silent.get());
    EXPECT_FALSE(a.origin.get() || a.claudeSessionID.get() || a.currentTabID.get());
    // regex_match covers the whole string: exactly 32 lower-case hex digits.
    EXPECT_TRUE(std::regex_match(a.token, std::regex("[0-9a-f]{32}"))) << a.token;
    EXPECT_NE(a.token, b.token);
    EXPECT_NE(a.id, b.id);
}

TEST(ChatSession, RestoredConversation) {
    auto saved = ChatSession::Saved::fromJson(Json::parse(savedRecord));
    ChatSession s(saved);
    EXPECT_EQ(s.saved(), saved);
    EXPECT_EQ(s.id, saved.id);
    EXPECT_EQ(s.messages->size(), 2u);
    EXPECT_EQ(s.messages->at(0).detail, "gesprochen");
    // Running state is not part of the record, so a restored conversation starts idle.
    EXPECT_FALSE(s.isRunning.get() || s.background.get() || s.silent.get() || s.currentTabID.get());
    EXPECT_EQ(s.token.size(), 32u);
    // Two sessions from one record get different tokens, so the token is made anew and not read
    // from the record.
    EXPECT_NE(ChatSession(saved).token, s.token);
    EXPECT_EQ(ChatSession::Saved::fromJson(Json::parse(dumpJson(saved.toJson()))), saved);
}

// Resets the shared hub on both sides, as the session under test belongs to it and is saved
// through it.
class ChatSessionStopTest : public kv::test::DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        AgentHub::resetSharedForTesting();
    }
    void TearDown() override { AgentHub::resetSharedForTesting(); }
};

TEST_F(ChatSessionStopTest, StopEndsTheTurnOnceAndSaves) {
    auto s = AgentHub::shared().panelSession();
    s->claudeSessionID.set("sitzung-1");
    s->stop();  // not running: nothing at all
    EXPECT_TRUE(s->messages->empty());
    // The missing file shows that stopping an idle conversation does not save either.
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "chats.json"));

    int notified = 0;
    s->messages.observe([&] { ++notified; });
    // Set by hand: no child process is started, and stop() has to cope with that.
    s->isRunning.set(true);
    s->stop();
    EXPECT_FALSE(s->isRunning.get());
    ASSERT_EQ(s->messages->size(), 1u);
    EXPECT_EQ(s->messages->back().kind, ChatMessage::Kind::info);
    EXPECT_EQ(s->messages->back().text, "Angehalten.");
    EXPECT_TRUE(s->messages->back().done);
    EXPECT_FALSE(s->messages->back().detail);
    // A lower bound, because the number of notifications within one stop is not fixed here.
    EXPECT_GE(notified, 1);
    EXPECT_EQ(s->claudeSessionID.get(), "sitzung-1");

    // The test does not save, so the file must come from stop() and already contain the closing
    // line.
    auto stored = Files::read("chats.json");
    ASSERT_TRUE(stored);
    auto records = decode<std::vector<ChatSession::Saved>>(*stored);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].messages.back().text, "Angehalten.");
    EXPECT_EQ(records[0].claudeSessionID, "sitzung-1");

    // The conversation is idle again, so a second stop must not add a second line.
    s->stop();
    EXPECT_EQ(s->messages->size(), 1u);
}
