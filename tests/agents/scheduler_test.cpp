// The hub's scheduler with an injected clock and the scripted stand-in for
// the CLI: trigger runs, the same-origin skip, launch triggers and the end of
// idle CLI processes.
#include <gtest/gtest.h>

#include <algorithm>

#include "agents/agent_hub.h"
#include "mcp/mcp_server.h"
#include "support/claude_stand_in.h"
#include "support/test_env.h"
#include "support/wait.h"

namespace kv {
namespace {

using test::waitUntil;

// Leaving lastRun unset makes an interval trigger due at the first tick; passing the current time
// makes it wait a full interval.
Trigger makeTrigger(const Helper& helper, std::string title, std::string prompt, Trigger::Schedule schedule,
                    std::optional<Date> lastRun, bool enabled = true) {
    Trigger t;
    t.helperID = helper.id;
    t.title = std::move(title);
    t.prompt = std::move(prompt);
    t.schedule = schedule;
    t.enabled = enabled;
    t.lastRun = lastRun;
    return t;
}

class SchedulerTest : public test::DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        AgentHub::resetSharedForTesting();
        MCPServer::shared().start();
        now = Date::now();
        // Reads the member on each call, so a test moves the hub's time by assigning to now. It
        // has to be set after the reset, because the clock belongs to the hub.
        hub().clock = [this] { return now; };
    }
    void TearDown() override {
        for (const auto& s : hub().sessions.get()) s->shutdown();
        AgentHub::resetSharedForTesting();
    }
    static AgentHub& hub() { return AgentHub::shared(); }
    static const Helper& helper(std::size_t i) { return hub().helpers.get()[i]; }
    // Finished conversations stay in the list, so this counts the runs started so far, not just
    // those still going.
    static int runsOf(const std::string& origin) {
        const auto& list = hub().sessions.get();
        return int(std::count_if(list.begin(), list.end(), [&](const auto& s) { return s->origin.get() == origin; }));
    }
    // Used as a wait condition, both to let runs end before teardown and to keep a running one
    // from blocking the next with the same origin.
    static bool allQuiet() {
        const auto& list = hub().sessions.get();
        return std::none_of(list.begin(), list.end(), [](const auto& s) { return s->isRunning.get(); });
    }
    // Looks in the hub's own list, because a run records its time there and the test's local copy
    // does not change. An unknown id and a trigger that never ran both give nullopt.
    static std::optional<Date> lastRunOf(const Uuid& id) {
        for (const auto& t : hub().triggers.get())
            if (t.id == id) return t.lastRun;
        return std::nullopt;
    }

    test::ClaudeStandIn cli;
    Date now;
};

TEST_F(SchedulerTest, ARunIsABackgroundConversationOfTheTriggersHelper) {
    const auto panel = hub().panelSessionID.get();
    auto t = makeTrigger(helper(1), "Morgenrunde", "  Wie wird das Wetter heute in Köln, und brauche ich einen Schirm für den Weg?  ",
                         Trigger::Schedule::every(60), std::nullopt);
    // Stored before the run, so that there is an entry in which the last run can be recorded.
    hub().triggers.set({t});
    hub().run(t);

    // A triggered run goes to the front of the list, whereas a delegated one goes behind the panel
    // session.
    auto s = hub().sessions.get().front();
    EXPECT_EQ(s->helperID.get(), helper(1).id);
    EXPECT_EQ(s->origin.get(), "Morgenrunde");
    EXPECT_TRUE(s->background.get());
    EXPECT_FALSE(s->silent.get());
    // The prompt is trimmed first and then cut to 60 characters, so the leading spaces take up no
    // room in the title.
    EXPECT_EQ(s->title.get(), "Wie wird das Wetter heute in Köln, und brauche ich einen Sch");
    // The run must not take over the panel, although it is now first in the list.
    EXPECT_EQ(hub().panelSessionID.get(), panel);
    EXPECT_EQ(lastRunOf(t.id), now);
    ASSERT_TRUE(waitUntil([&] { return !s->isRunning.get() && !s->hasProcess(); }))
        << "a background run ends its CLI after the answer";
    EXPECT_EQ(s->messages->back().text, "Erledigt.");

    // A blank prompt starts nothing; the conversation keeps the trigger's title.
    auto blank = makeTrigger(helper(0), "Leerlauf", " \n ", Trigger::Schedule::every(60), std::nullopt);
    hub().run(blank);
    EXPECT_EQ(hub().sessions.get().front()->title.get(), "Leerlauf");
    EXPECT_FALSE(hub().sessions.get().front()->isRunning.get());

    // Handed the stored trigger itself, as a list of triggers would: recording
    // its last run replaces the list it lies in.
    now = now.plusSeconds(60);
    hub().triggers.set({blank});
    hub().run(hub().triggers.get().front());
    EXPECT_EQ(lastRunOf(blank.id), now);
    EXPECT_EQ(hub().sessions.get().front()->origin.get(), "Leerlauf");
}

TEST_F(SchedulerTest, ARunStillGoingIsNotStartedTwice) {
    auto a = makeTrigger(helper(0), "Preise", "Preise prüfen", Trigger::Schedule::every(5), std::nullopt);
    // Same title but another helper: a run's origin is the trigger's title, and the skip goes by
    // origin alone, so one running "Preise" holds back both.
    auto b = makeTrigger(helper(1), "Preise", "Andere Preise", Trigger::Schedule::every(5), std::nullopt);
    hub().triggers.set({a, b});
    // The previous run is still working.
    auto going = std::make_shared<ChatSession>(helper(0).id);
    // Only the origin and the running flag are set; no prompt is sent, so the test decides when
    // this run ends.
    going->origin.set("Preise");
    going->isRunning.set(true);
    hub().sessions.mutate([&](auto& list) { list.insert(list.begin(), going); });

    const auto count = hub().sessions->size();
    hub().tick();
    EXPECT_EQ(hub().sessions->size(), count);
    EXPECT_EQ(lastRunOf(a.id), now) << "a skipped run still counts as run";
    EXPECT_EQ(lastRunOf(b.id), now);

    going->isRunning.set(false);
    // Five minutes after the skipped runs, which were recorded as run, so both triggers are due
    // again on this very second.
    now = now.plusSeconds(300);
    hub().tick();
    // The first trigger's run is going now, so the second waits again.
    EXPECT_EQ(runsOf("Preise"), 2);
    // The two are the finished earlier run and the new one, and the helper at the front shows that
    // the new one came from the first trigger.
    EXPECT_EQ(hub().sessions.get().front()->helperID.get(), helper(0).id);
    EXPECT_TRUE(waitUntil(allQuiet));
}

TEST_F(SchedulerTest, LaunchTriggersRunOnceThenTheTicksTakeOver) {
    auto start = makeTrigger(helper(0), "Beim Start", "Hallo", Trigger::Schedule::onLaunch(), std::nullopt);
    auto off = makeTrigger(helper(0), "Aus", "Nie", Trigger::Schedule::onLaunch(), std::nullopt, false);
    auto offEvery = makeTrigger(helper(0), "Auch aus", "Nie", Trigger::Schedule::every(5), std::nullopt, false);
    auto hourly = makeTrigger(helper(0), "Stündlich", "Los", Trigger::Schedule::every(60), std::nullopt);
    auto fresh = makeTrigger(helper(0), "Neu", "Los", Trigger::Schedule::every(60), now);
    hub().triggers.set({start, off, offEvery, hourly, fresh});

    // Runs the launch triggers and the first tick within the call, so the counts can be checked
    // without waiting.
    hub().startScheduler();
    EXPECT_EQ(runsOf("Beim Start"), 1);
    EXPECT_EQ(runsOf("Stündlich"), 1) << "overdue since it never ran: the first tick runs it";
    EXPECT_EQ(runsOf("Neu"), 0) << "made just now: first due in an hour";
    EXPECT_EQ(runsOf("Aus") + runsOf("Auch aus"), 0);
    // The hourly run has to be over before the next tick, or the skip for a running origin would
    // suppress its second run.
    ASSERT_TRUE(waitUntil(allQuiet));

    // Exactly one hour: the hourly trigger last ran at the old time and the fresh one carries that
    // time as its last run, so both become due together.
    now = now.plusSeconds(3600);
    hub().tick();
    EXPECT_EQ(runsOf("Beim Start"), 1) << "never again in a tick";
    EXPECT_EQ(runsOf("Stündlich"), 2);
    EXPECT_EQ(runsOf("Neu"), 1);
    hub().startScheduler();  // once only
    EXPECT_EQ(runsOf("Beim Start"), 1);
    EXPECT_TRUE(waitUntil(allQuiet));
}

TEST_F(SchedulerTest, IdleCLIProcessesEndAfterTenMinutes) {
    auto idle = hub().panelSession();
    idle->send("Hallo", false, false);
    ASSERT_TRUE(waitUntil([&] { return !idle->isRunning.get(); }));
    // Unlike a background run, an ordinary chat keeps its CLI after the answer, which is what
    // leaves an idle process to end.
    ASSERT_TRUE(idle->hasProcess());

    // A turn that takes long is never cut short.
    cli.script(Json::array({Json{{"turns", Json::array({Json::array({Json{{"sleep", 20000}}})})}}}));
    // The sleeping turn is scripted only after the first chat has its answer, so it falls to this
    // one.
    auto busy = hub().newChat(helper(1).id);
    busy->send("Lange Arbeit", false, false);
    ASSERT_TRUE(waitUntil([&] { return busy->hasProcess(); }));

    // Idle time is measured from the session's own lastActivity, with a limit of 600 seconds; 599
    // must leave the process alone.
    now = idle->lastActivity.plusSeconds(599);
    hub().tick();
    EXPECT_TRUE(idle->hasProcess());
    // The later of the two times puts both sessions past the limit, so the busy one survives
    // because it is running and not because it was active more recently.
    now = std::max(idle->lastActivity, busy->lastActivity).plusSeconds(601);
    hub().tick();
    EXPECT_FALSE(idle->hasProcess());
    // Only the process ends; the question and its answer stay in the conversation.
    EXPECT_EQ(idle->messages->size(), 2u) << "the transcript stays as it was";
    EXPECT_TRUE(busy->hasProcess());
    EXPECT_TRUE(busy->isRunning.get());
    // Ends the long turn here, so the test does not wait for the scripted sleep.
    busy->stop();
}

}  // namespace
}  // namespace kv
