/*
 * Runs AgentHub against real files below dataDir() and checks how it loads, migrates, changes and
 * stores helpers, triggers and conversations. A test that needs existing files writes them before
 * it builds a hub, because the constructor reads them. persistIfChanged() then covers helpers.json
 * and triggers.json, save() covers chats.json, and shutdownAll() leaves the three of them on disk.
 * Assertions compare the hub's observable members with what is decoded again from disk, so memory
 * and files are checked against each other. Most hubs are locals driven by hand; the timer test
 * goes through the shared instance and the main loop.
 */
#include "agents/agent_hub.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/task.h"
#include "core/files.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::readFile;
using kv::test::writeFile;
using Strings = std::vector<std::string>;

namespace {

// Drops the shared hub before and after a test, so an instance that loaded one test's files is not
// carried into the next.
class AgentHubTest : public kv::test::DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        AgentHub::resetSharedForTesting();
    }
    void TearDown() override { AgentHub::resetSharedForTesting(); }

    std::filesystem::path file(const char* name) const { return dataDir() / name; }
    // Has to run before the hub is built, since that is when the file is read. copy_file throws if
    // the target exists, so a fixture cannot silently replace a file the test has already written.
    void useFixture(const char* fixture, const char* name) {
        std::filesystem::copy_file(std::filesystem::path(KV_TEST_FIXTURES) / fixture, file(name));
    }
    // Marks the file so that a rewrite shows, and dates it back.
    void mark(const char* name) {
        // The text is not JSON, so it cannot equal anything the hub would write for a list.
        writeFile(file(name), "unverändert");
        // Index 0 is the access time, index 1 the modification time, both 1000 seconds after the
        // epoch. They are set after the write, which would otherwise move the modification time to
        // now.
        struct timespec times[2] = {{1000, 0}, {1000, 0}};
        utimensat(AT_FDCWD, file(name).c_str(), times, 0);
    }
    // Looks at content and time together: a rewrite with identical bytes would still move the time
    // away from 1000.
    bool untouched(const char* name) const {
        // Zeroed, so a failed stat leaves a time of 0, which does not match 1000 and counts as
        // touched.
        struct stat st{};
        stat(file(name).c_str(), &st);
        return readFile(file(name)) == "unverändert" && st.st_mtim.tv_sec == 1000;
    }
    // Goes through the file and not the hub, so a comparison with hub.helpers covers encoding,
    // writing and decoding in one step.
    std::vector<Helper> storedHelpers() const {
        return decode<std::vector<Helper>>(Json::parse(readFile(file("helpers.json"))));
    }
};

// Returns a reference into the list, so the list must outlive it. A missing name throws and ends
// the test there, as there is no element to refer to; with duplicate names the first one wins.
const Helper& named(const std::vector<Helper>& list, const std::string& name) {
    for (const auto& h : list)
        if (h.name == name) return h;
    throw std::runtime_error("no helper " + name);
}

}  // namespace

TEST_F(AgentHubTest, FirstStartWithoutFiles) {
    AgentHub hub;
    // ASSERT stops here on a wrong size, because the following lines call front().
    ASSERT_EQ(hub.helpers->size(), 4u);
    EXPECT_EQ(hub.helpers->front().name, "Zerla");
    EXPECT_TRUE(hub.triggers->empty());
    // A hub without stored conversations starts with one, so the panel has something to show.
    ASSERT_EQ(hub.sessions->size(), 1u);
    auto panel = hub.sessions->front();
    EXPECT_EQ(hub.panelSessionID.get(), panel->id);
    EXPECT_EQ(panel->helperID.get(), hub.helpers->front().id);
    EXPECT_TRUE(panel->messages->empty());
    EXPECT_FALSE(std::filesystem::exists(file("helpers.json")));  // nothing written at creation

    // The first pass writes although nothing was changed since creation: there is no earlier
    // written state to equal.
    hub.persistIfChanged();
    EXPECT_EQ(storedHelpers(), hub.helpers.get());
    // An empty list is written as well, so the file exists after the first pass even without
    // triggers.
    EXPECT_EQ(readFile(file("triggers.json")), "[]");
    // Conversations are outside the persist pass; they reach the disk through save().
    EXPECT_FALSE(std::filesystem::exists(file("chats.json")));
    hub.save();
    EXPECT_EQ(decode<std::vector<ChatSession::Saved>>(Json::parse(readFile(file("chats.json"))))[0].id, panel->id);
}

TEST_F(AgentHubTest, MigratesHelpersWithoutVersion) {
    useFixture("helpers-v0.json", "helpers.json");
    AgentHub hub;
    const auto& list = hub.helpers.get();
    ASSERT_EQ(list.size(), 3u);

    const Helper& zerla = named(list, "Zerla");
    EXPECT_EQ(zerla.id.str(), "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(zerla.model, "opus");
    EXPECT_EQ(zerla.effort, "high");
    // Vectors compare in order, so this fixes the sequence of the migrated skills as well as their
    // set.
    EXPECT_EQ(zerla.skills, (Strings{"quellen", "konten", "formulare", "claudeskills", "dateien", "terminal"}));
    EXPECT_EQ(zerla.voice, "de_DE-velantor-high");
    EXPECT_FALSE(zerla.speed);
    EXPECT_EQ(zerla.servers, Strings{});
    // Version 3 is the level that migrated helpers end at, whichever fixture they come from.
    EXPECT_EQ(zerla.version, 3);
    EXPECT_EQ(zerla.memory, Strings{"Wohnt in Köln"});
    ASSERT_EQ(zerla.customSkills.size(), 1u);
    EXPECT_EQ(zerla.customSkills[0].name, "Reime");

    const Helper& kurz = named(list, "Kurzfassung");
    EXPECT_EQ(kurz.model, "sonnet");
    EXPECT_EQ(kurz.effort, "medium");
    // Here video leads. The same helper from the version-one fixture ends up with kurz,
    // uebersetzen, video, dateien, so the two migration paths are not interchangeable.
    EXPECT_EQ(kurz.skills, (Strings{"video", "kurz", "uebersetzen", "dateien"}));
    EXPECT_EQ(kurz.voice, "de_DE-morvane-low");

    const Helper& own = named(list, "Eigener");
    EXPECT_EQ(own.model, "haiku");
    EXPECT_EQ(own.effort, "high");
    EXPECT_EQ(own.skills, (Strings{"tabellen", "dateien"}));
    EXPECT_EQ(own.voice, "de_DE-velantor-high");
    EXPECT_FALSE(own.speed);  // no built-in match: the speed goes with the new voice
    EXPECT_EQ(own.version, 3);
}

TEST_F(AgentHubTest, MigratesVersionOneHelpers) {
    useFixture("helpers-v1.json", "helpers.json");
    AgentHub hub;
    const auto& list = hub.helpers.get();
    const Helper& deal = named(list, "Schnäppchen");
    EXPECT_EQ(deal.model, "sonnet");  // effort was set: the model stays
    EXPECT_EQ(deal.effort, "max");
    EXPECT_EQ(deal.skills, (Strings{"preise", "dateien"}));
    EXPECT_EQ(deal.voice, "de_DE-velantor_emotional-medium");
    // A speed is present here beside the migrated voice, in contrast to the helpers for which
    // EXPECT_FALSE demands that none is left.
    EXPECT_EQ(deal.speed, 0.95);
    EXPECT_EQ(deal.servers, Strings{});

    const Helper& kurz = named(list, "Kurzfassung");
    EXPECT_EQ(kurz.model, "opus");
    EXPECT_EQ(kurz.effort, "medium");
    EXPECT_EQ(kurz.skills, (Strings{"kurz", "uebersetzen", "video", "dateien"}));
    EXPECT_EQ(kurz.servers, Strings{});
    EXPECT_EQ(kurz.version, 3);
}

// One file mixes helpers with different outcomes, which shows that migration is decided helper by
// helper and not once for the whole list.
TEST_F(AgentHubTest, MigratesVersionTwoHelpersAndKeepsVersionThree) {
    useFixture("helpers-v2.json", "helpers.json");
    AgentHub hub;
    const auto& list = hub.helpers.get();
    const Helper& zerla = named(list, "Zerla");
    EXPECT_EQ(zerla.skills, (Strings{"quellen", "dateien", "terminal"}));
    EXPECT_EQ(zerla.voice, "de_DE-velantor-high");
    EXPECT_FALSE(zerla.speed);
    EXPECT_EQ(zerla.model, "sonnet");
    EXPECT_EQ(zerla.effort, "high");
    // The server entry must survive, whereas the helpers from the two older fixtures end with an
    // empty list.
    EXPECT_EQ(zerla.servers, Strings{"vask"});
    EXPECT_EQ(zerla.version, 3);

    const Helper& nose = named(list, "Spürnase");
    EXPECT_EQ(nose.skills, (Strings{"websuche", "dateien"}));
    EXPECT_EQ(nose.voice, "de_DE-eigen");
    EXPECT_EQ(nose.speed, 1.15);

    const Helper& fresh = named(list, "Neu");
    EXPECT_EQ(fresh.servers, Strings{});
    EXPECT_EQ(fresh.skills, Strings{"mac"});
    EXPECT_EQ(fresh.effort, "low");
    EXPECT_FALSE(fresh.speed);

    // The migrated list reaches the file with the first pass.
    hub.persistIfChanged();
    EXPECT_EQ(storedHelpers(), list);
}

TEST_F(AgentHubTest, UnreadableFilesAreKeptAside) {
    // The three files fail in different ways. The helper record is well-formed JSON but has no
    // memory key, the trigger record has nothing beyond an id and a title, and the conversations
    // text breaks off in the middle of a value. Parse errors and decode errors must therefore lead
    // to the same result.
    std::string helpers = R"([{"id":"00000000-0000-4000-8000-000000000001","name":"Ohne Notizen","hue":0.1,
        "instructions":"","model":"opus","skills":[],"customSkills":[]}])";
    std::string triggers = R"([{"id":"00000000-0000-4000-8000-000000000009","title":"x"}])";
    std::string chats = "[{\"id\":";
    writeFile(file("helpers.json"), helpers);
    writeFile(file("triggers.json"), triggers);
    writeFile(file("chats.json"), chats);

    AgentHub hub;
    // Loading does not throw out of the constructor; the hub comes up as on a first start.
    EXPECT_EQ(hub.helpers->size(), 4u);
    EXPECT_EQ(hub.helpers->front().name, "Zerla");
    EXPECT_TRUE(hub.triggers->empty());
    EXPECT_EQ(hub.sessions->size(), 1u);
    // Both writes run before the copies are compared, so fresh files are on disk by then and must
    // not have replaced the bytes that were set aside.
    hub.persistIfChanged();
    hub.save();
    EXPECT_EQ(readFile(file("helpers.json.defekt")), helpers);
    EXPECT_EQ(readFile(file("triggers.json.defekt")), triggers);
    EXPECT_EQ(readFile(file("chats.json.defekt")), chats);
    // The original name now holds the built-in helpers in readable form.
    EXPECT_EQ(storedHelpers().size(), 4u);
}

TEST_F(AgentHubTest, EmptyHelperListSeedsTheBuiltInHelpers) {
    // Decodes without an error but leaves no helper for a conversation to use, so the defaults are
    // filled in. Because it was readable, no .defekt copy may appear.
    writeFile(file("helpers.json"), "[]");
    AgentHub hub;
    EXPECT_EQ(hub.helpers->size(), 4u);
    EXPECT_EQ(hub.sessions->front()->helperID.get(), hub.helpers->front().id);
    EXPECT_FALSE(std::filesystem::exists(file("helpers.json.defekt")));
}

TEST_F(AgentHubTest, PersistPassWritesOnlyRealChanges) {
    AgentHub hub;
    // Sets the baseline. Without this pass the first one in the loop below would write both files
    // and hide what is being checked.
    hub.persistIfChanged();
    mark("helpers.json");
    mark("triggers.json");
    // The marked files no longer match the lists, yet they must stay as they are: a pass compares
    // with what the hub last wrote, not with the content on disk.
    for (int i = 0; i < 3; ++i) hub.persistIfChanged();
    EXPECT_TRUE(untouched("helpers.json"));
    EXPECT_TRUE(untouched("triggers.json"));

    // Setting an equal list is no change.
    hub.helpers.set(std::vector<Helper>(hub.helpers.get()));
    hub.persistIfChanged();
    EXPECT_TRUE(untouched("helpers.json"));

    // A note for an unknown helper changes nothing.
    hub.remember("Notiz", Uuid::random());
    hub.persistIfChanged();
    EXPECT_TRUE(untouched("helpers.json"));

    // The second helper is used so that the stored position is checked too: the note must turn up
    // at index 1 of the file.
    hub.remember("Trinkt Kaffee schwarz", hub.helpers->at(1).id);
    hub.persistIfChanged();
    EXPECT_FALSE(untouched("helpers.json"));
    EXPECT_EQ(storedHelpers()[1].memory, Strings{"Trinkt Kaffee schwarz"});
    // The two files are judged separately; a changed helper must not cause the triggers to be
    // written.
    EXPECT_TRUE(untouched("triggers.json"));

    hub.triggers.modify([&](auto& t) {
        t.push_back(Trigger::created(hub.helpers->front().id, "Test-Auslöser", "Los", Trigger::Schedule::every(600)));
    });
    hub.persistIfChanged();
    EXPECT_FALSE(untouched("triggers.json"));
    auto stored = decode<std::vector<Trigger>>(Json::parse(readFile(file("triggers.json"))));
    // The whole trigger survives encoding and decoding, including its schedule.
    EXPECT_EQ(stored, hub.triggers.get());
}

TEST_F(AgentHubTest, FailedWriteIsTriedAgainOnTheNextChange) {
    AgentHub hub;
    // A folder in the file's place makes the atomic write fail.
    std::filesystem::create_directory(file("helpers.json"));
    hub.persistIfChanged();
    EXPECT_TRUE(std::filesystem::is_directory(file("helpers.json")));
    // The failed helpers write must not stop the pass before the triggers are written.
    EXPECT_EQ(readFile(file("triggers.json")), "[]");
    // remove() deletes a directory only while it is empty, so this would throw if the failed write
    // had left something inside.
    std::filesystem::remove(file("helpers.json"));

    hub.persistIfChanged();  // same bytes as the failed attempt: not repeated
    EXPECT_FALSE(std::filesystem::exists(file("helpers.json")));

    // The note changes the encoded bytes, and that is what makes the hub try again.
    hub.remember("Neu", hub.helpers->front().id);
    hub.persistIfChanged();
    // is_regular_file and not exists, since the blocking directory would satisfy the latter.
    ASSERT_TRUE(std::filesystem::is_regular_file(file("helpers.json")));
    EXPECT_EQ(storedHelpers(), hub.helpers.get());
}

TEST_F(AgentHubTest, SharedHubPersistsOnItsOwnTimer) {
    // No persist call follows: the write has to come from the main loop. The note is added before
    // the loop runs, so the first pass already contains it.
    auto& hub = AgentHub::shared();
    hub.remember("Vom Timer geschrieben", hub.helpers->front().id);
    // Waits for triggers.json but reads helpers.json next, so both must have been written by the
    // time the condition is seen as true.
    iterateMainContextUntil([&] { return std::filesystem::exists(file("triggers.json")); });
    EXPECT_EQ(storedHelpers().front().memory, Strings{"Vom Timer geschrieben"});
}

TEST_F(AgentHubTest, SavesTheFirstEightyConversations) {
    Json records = Json::array();
    Uuid helper = Uuid::random();
    for (int i = 0; i < 100; ++i) {
        // The number appears in the title and as the creation date, so record 99 is the newest.
        // The shared helper id is random and belongs to no helper in the hub, which must not keep
        // the records from loading.
        ChatSession::Saved s{Uuid::random(), helper, "Gespräch " + std::to_string(i), {}, Date{double(i)}};
        records.push_back(s.toJson());
    }
    writeFile(file("chats.json"), dumpJson(records));
    AgentHub hub;
    // Loading has no cut: all 100 records are in memory, and the limit applies when saving.
    ASSERT_EQ(hub.sessions->size(), 100u);
    EXPECT_EQ(hub.panelSessionID.get(), hub.sessions->front()->id);
    EXPECT_EQ(hub.sessions->at(99)->title.get(), "Gespräch 99");
    hub.save();
    auto saved = decode<std::vector<ChatSession::Saved>>(Json::parse(readFile(file("chats.json"))));
    // The cut goes by list position, not by date: indexes 0 to 79 stay, while 80 to 99 are dropped
    // although their dates are later.
    ASSERT_EQ(saved.size(), 80u);
    EXPECT_EQ(saved[0].title, "Gespräch 0");
    EXPECT_EQ(saved[79].title, "Gespräch 79");
}

TEST_F(AgentHubTest, DeletingConversations) {
    AgentHub hub;
    auto first = hub.sessions->front();
    // Without an argument the new conversation gets the first helper. New conversations go to the
    // front, so after the next line the order is third, second, first.
    auto second = hub.newChat();
    auto third = hub.newChat(hub.helpers->at(2).id);
    ASSERT_EQ(hub.sessions->size(), 3u);
    EXPECT_EQ(hub.panelSessionID.get(), third->id);
    EXPECT_EQ(third->helperID.get(), hub.helpers->at(2).id);
    EXPECT_EQ(second->helperID.get(), hub.helpers->front().id);

    // The panel conversation goes: the first remaining one takes its place.
    hub.deleteSession(third);
    EXPECT_EQ(hub.sessions->size(), 2u);
    // With third gone the list is second, first. Had new conversations been appended, the first
    // one would have become the panel here.
    EXPECT_EQ(hub.panelSessionID.get(), second->id);

    // Another conversation goes: the panel stays.
    hub.deleteSession(first);
    EXPECT_EQ(hub.panelSessionID.get(), second->id);

    // The last one goes: a new empty conversation of the same helper remains.
    second->helperID.set(hub.helpers->at(3).id);
    hub.deleteSession(second);
    ASSERT_EQ(hub.sessions->size(), 1u);
    auto left = hub.sessions->front();
    EXPECT_NE(left->id, second->id);
    EXPECT_EQ(left->helperID.get(), hub.helpers->at(3).id);
    EXPECT_EQ(hub.panelSessionID.get(), left->id);
    // save() was not called in this test, so deleteSession() itself has to write the file, with
    // the replacement already in it.
    auto saved = decode<std::vector<ChatSession::Saved>>(Json::parse(readFile(file("chats.json"))));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].id, left->id);

    // Handed the list's own entry, which removing it destroys.
    left->helperID.set(hub.helpers->at(1).id);
    // Copied out, because the conversation may no longer exist after the deletion.
    const Uuid leftID = left->id;
    // Gives up the test's own reference, so it does not keep the conversation alive while the list
    // entry is being removed.
    left.reset();
    hub.deleteSession(hub.sessions->front());
    ASSERT_EQ(hub.sessions->size(), 1u);
    EXPECT_NE(hub.sessions->front()->id, leftID);
    EXPECT_EQ(hub.sessions->front()->helperID.get(), hub.helpers->at(1).id);
}

TEST_F(AgentHubTest, SwitchingThePanelsHelper) {
    AgentHub hub;
    auto panel = hub.panelSession();
    // Ids are copied into locals, so the calls below do not depend on the list again.
    const Uuid zerla = hub.helpers->at(0).id, nose = hub.helpers->at(1).id, deal = hub.helpers->at(2).id;

    hub.switchPanel(zerla);  // its own helper: nothing
    EXPECT_EQ(hub.sessions->size(), 1u);
    EXPECT_EQ(panel->helperID.get(), zerla);

    hub.switchPanel(nose);  // empty and idle: handed over
    EXPECT_EQ(hub.sessions->size(), 1u);
    EXPECT_EQ(panel->helperID.get(), nose);

    // Isolates one condition: the message list is still empty, so the running flag alone must
    // prevent the hand-over.
    panel->isRunning.set(true);  // running, though empty: a new one
    hub.switchPanel(deal);
    ASSERT_EQ(hub.sessions->size(), 2u);
    EXPECT_EQ(hub.panelSession()->helperID.get(), deal);
    // The running conversation keeps its helper and stays in the list; only the panel moves on.
    EXPECT_EQ(panel->helperID.get(), nose);

    // The panel is now the new idle conversation. One default message is enough to make it
    // non-empty, which tests the other condition on its own.
    hub.panelSession()->messages.mutate([](auto& m) { m.push_back(ChatMessage{}); });
    hub.switchPanel(zerla);  // with messages: a new one at the front
    EXPECT_EQ(hub.sessions->size(), 3u);
    EXPECT_EQ(hub.sessions->front()->helperID.get(), zerla);
    EXPECT_EQ(hub.panelSessionID.get(), hub.sessions->front()->id);
}

TEST_F(AgentHubTest, PanelSessionIsRecreatedWhenItsIdIsUnknown) {
    AgentHub hub;
    // An id that no conversation has, as if the panel pointed at one that is gone.
    hub.panelSessionID.set(Uuid::random());
    auto panel = hub.panelSession();
    // A conversation is added; the existing one is not adopted as the panel.
    EXPECT_EQ(hub.sessions->size(), 2u);
    EXPECT_EQ(hub.panelSessionID.get(), panel->id);
    EXPECT_EQ(panel->helperID.get(), hub.helpers->front().id);
    // Compares pointers: the second call must find the one just made and not create a third.
    EXPECT_EQ(hub.panelSession(), panel);
}

TEST_F(AgentHubTest, LookupsAndTheirFallbacks) {
    AgentHub hub;
    const auto& list = hub.helpers.get();
    EXPECT_EQ(hub.helper(list[2].id), list[2]);
    EXPECT_EQ(hub.helper(Uuid::random()), list[0]);
    EXPECT_EQ(hub.helper(std::nullopt), list[0]);

    auto s = hub.panelSession();
    EXPECT_EQ(hub.session(s->id), s);
    // The typed arguments choose between the overloads for an optional id and for a token.
    EXPECT_EQ(hub.session(std::optional<Uuid>{}), nullptr);
    EXPECT_EQ(hub.session(Uuid::random()), nullptr);
    EXPECT_EQ(hub.session(std::string_view(s->token)), s);
    EXPECT_EQ(hub.session(std::string_view("0000")), nullptr);
    // An empty token must match no conversation.
    EXPECT_EQ(hub.session(std::string_view("")), nullptr);

    // Without any helper the first built-in helper stands in.
    hub.helpers.set({});
    EXPECT_EQ(hub.helper(std::nullopt).name, "Zerla");
    // The id equals that of a separate defaults() call, so the built-in helpers must carry the
    // same ids from call to call.
    EXPECT_EQ(hub.newChat()->helperID.get(), Helper::defaults().front().id);
}

TEST_F(AgentHubTest, UpdatingAndRemovingHelpers) {
    AgentHub hub;
    // A copy keeps its id, and update() finds the entry by it: the helper is replaced at index 1
    // and the size stays 4.
    Helper edited = hub.helpers->at(1);
    edited.name = "Spürhund";
    hub.update(edited);
    EXPECT_EQ(hub.helpers->at(1).name, "Spürhund");
    EXPECT_EQ(hub.helpers->size(), 4u);

    // Its id is not in the list yet, so update() appends it at the end.
    Helper added = Helper::makeNew();
    hub.update(added);
    ASSERT_EQ(hub.helpers->size(), 5u);
    EXPECT_EQ(hub.helpers->back(), added);

    // One trigger per helper, so that the removal shows it takes just those of the removed helper.
    hub.triggers.modify([&](auto& t) {
        t.push_back(Trigger::created(added.id, "a", "p", Trigger::Schedule::onLaunch()));
        t.push_back(Trigger::created(edited.id, "b", "p", Trigger::Schedule::onLaunch()));
    });
    auto chat = hub.newChat(added.id);
    EXPECT_TRUE(hub.removeHelper(added.id));
    EXPECT_EQ(hub.helpers->size(), 4u);
    ASSERT_EQ(hub.triggers->size(), 1u);
    EXPECT_EQ(hub.triggers->front().title, "b");
    EXPECT_EQ(hub.session(chat->id), chat);  // its conversations stay
    EXPECT_FALSE(hub.removeHelper(Uuid::random()));

    while (hub.helpers->size() > 1) EXPECT_TRUE(hub.removeHelper(hub.helpers->back().id));
    // The loop above goes from 4 helpers down to 1; the last one is refused, so the list does not
    // become empty this way.
    EXPECT_FALSE(hub.removeHelper(hub.helpers->front().id));
    EXPECT_EQ(hub.helpers->size(), 1u);
}

TEST_F(AgentHubTest, ListChangesNotify) {
    AgentHub hub;
    int helpersChanged = 0, sessionsChanged = 0, panelChanged = 0;
    hub.helpers.observe([&] { ++helpersChanged; });
    hub.sessions.observe([&] { ++sessionsChanged; });
    hub.panelSessionID.observe([&] { ++panelChanged; });
    hub.remember("x", hub.helpers->front().id);
    // An equal list must stay silent, which is why the count below is 1 and not 2.
    hub.helpers.set(std::vector<Helper>(hub.helpers.get()));
    EXPECT_EQ(helpersChanged, 1);
    // One call touches two observables, the list and the panel id, and each of them reports it
    // once.
    hub.newChat();
    EXPECT_EQ(sessionsChanged, 1);
    EXPECT_EQ(panelChanged, 1);
    hub.panelSessionID.set(hub.panelSessionID.get());
    EXPECT_EQ(panelChanged, 1);
}

TEST_F(AgentHubTest, ShutdownAllWritesAllThreeFiles) {
    AgentHub hub;
    // Nothing was changed or saved before, so shutting down has to write even the untouched
    // starting state.
    hub.shutdownAll();
    EXPECT_TRUE(std::filesystem::exists(file("helpers.json")));
    EXPECT_TRUE(std::filesystem::exists(file("triggers.json")));
    EXPECT_TRUE(std::filesystem::exists(file("chats.json")));
}
