// The trigger list's form: the trigger it makes and the texts of a row.
#include "ui/sheets/trigger_form.h"

#include <gtest/gtest.h>

#include "base/text.h"

using namespace kv;

namespace {

const Uuid helperID = Uuid::random();

TEST(TriggerForm, IntervalEntriesAndLabels) {
    std::vector<std::string> labels;
    for (auto m : TriggerForm::intervals()) labels.push_back(TriggerForm::intervalLabel(m));
    EXPECT_EQ(labels, (std::vector<std::string>{"15 Minuten", "30 Minuten", "1 Stunden", "2 Stunden", "4 Stunden",
                                                 "12 Stunden"}));
    EXPECT_EQ(TriggerForm::kinds()[0].label, "Täglich um");
    EXPECT_EQ(TriggerForm::kinds()[2].label, "Beim Start");
}

TEST(TriggerForm, ScheduleByKind) {
    struct Case {
        int kind;
        int hour, minute;
        std::int64_t interval;
        Trigger::Schedule schedule;
        std::string label;
    } cases[] = {
        {TriggerForm::daily, 7, 30, 60, Trigger::Schedule::daily(7, 30), "täglich 07:30"},
        {TriggerForm::interval, 8, 0, 120, Trigger::Schedule::every(120), "alle 2 h"},
        {TriggerForm::interval, 8, 0, 15, Trigger::Schedule::every(15), "alle 15 min"},
        {TriggerForm::atStart, 7, 30, 15, Trigger::Schedule::onLaunch(), "beim Start"},
        {9, 7, 30, 15, Trigger::Schedule::onLaunch(), "beim Start"},  // any other kind
    };
    for (const auto& c : cases) {
        TriggerForm form;
        form.prompt = "Fasse zusammen";
        form.kind = c.kind;
        form.hour = c.hour;
        form.minute = c.minute;
        form.intervalMinutes = c.interval;
        auto t = form.take(helperID);
        ASSERT_TRUE(t) << c.label;
        EXPECT_EQ(t->schedule, c.schedule) << c.label;
        EXPECT_TRUE(TriggerRows::detailLine(*t).starts_with(c.label + " · ")) << c.label;
    }
}

TEST(TriggerForm, MadeEnabledWithTheMomentOfCreationAsLastRun) {
    TriggerForm form;
    form.title = "Morgen-Nachrichten";
    form.prompt = "Fasse die Nachrichten zusammen";
    const Date before = Date::now();
    auto t = form.take(helperID);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->helperID, helperID);
    EXPECT_EQ(t->title, "Morgen-Nachrichten");
    EXPECT_EQ(t->prompt, "Fasse die Nachrichten zusammen");
    EXPECT_TRUE(t->enabled);
    ASSERT_TRUE(t->lastRun);
    EXPECT_GE(*t->lastRun, before);
    EXPECT_TRUE(TriggerRows::lastRunLine(*t).starts_with("zuletzt "));
    t->lastRun.reset();
    EXPECT_EQ(TriggerRows::lastRunLine(*t), "");
}

TEST(TriggerForm, TitleAndOrderAsTyped) {
    const std::string long41 = std::string(" ") + "Fasse die fünf wichtigsten Nachrichten zusammen";
    struct Case {
        std::string title, prompt;
        std::string expectTitle;
    } cases[] = {
        // No name: the first 40 user-perceived characters of the order, untrimmed.
        {"", long41, graphemePrefix(long41, 40)},
        {"", "Kurz", "Kurz"},
        {"", std::string(39, 'x') + "e\u0301" + "yz", std::string(39, 'x') + "e\u0301"},
        {"  ", "Kurz", "  "},  // a name of blanks is kept
    };
    for (const auto& c : cases) {
        TriggerForm form;
        form.title = c.title;
        form.prompt = c.prompt;
        auto t = form.take(helperID);
        ASSERT_TRUE(t) << c.prompt;
        EXPECT_EQ(t->title, c.expectTitle) << c.prompt;
        EXPECT_EQ(t->prompt, c.prompt);  // leading blanks stay
    }
    EXPECT_EQ(graphemeCount(graphemePrefix(long41, 40)), 40u);
    EXPECT_EQ(graphemePrefix(long41, 40)[0], ' ');
}

TEST(TriggerForm, BlankOrderMakesNothingAndKeepsTheFields) {
    for (const char* prompt : {"", " \t ", "\u00A0"}) {
        TriggerForm form;
        form.title = "Name";
        form.prompt = prompt;
        EXPECT_FALSE(form.take(helperID)) << prompt;
        EXPECT_EQ(form.title, "Name");
        EXPECT_EQ(form.prompt, prompt);
    }
    TriggerForm form;
    form.prompt = "\n";  // line breaks are not trimmed: an order of its own
    EXPECT_TRUE(form.take(helperID));
}

TEST(TriggerForm, TakingEmptiesNameAndOrderAndKeepsTheSchedule) {
    TriggerForm form;
    form.title = "A";
    form.prompt = "B";
    form.kind = TriggerForm::interval;
    form.intervalMinutes = 240;
    form.hour = 6;
    ASSERT_TRUE(form.take(helperID));
    EXPECT_EQ(form.title, "");
    EXPECT_EQ(form.prompt, "");
    EXPECT_EQ(form.kind, TriggerForm::interval);
    EXPECT_EQ(form.intervalMinutes, 240);
    EXPECT_EQ(form.hour, 6);
}

}  // namespace
