/*
 * Holds the label and the JSON form of a trigger's schedule and the JSON form of the whole
 * trigger. A schedule is one of three kinds, every, daily or onLaunch, and is written as an object
 * with that one key. Reading goes through fromJson, which throws DecodeError on input it can't
 * use; a bad schedule makes the whole trigger unreadable. The last test covers Trigger::created,
 * which fills in id, enabled and lastRun by itself.
 */
#include "agents/trigger.h"

#include <gtest/gtest.h>

using namespace kv;
using Schedule = Trigger::Schedule;

TEST(Trigger, ScheduleLabels) {
    // Minutes that divide by 60 are shown in hours, so 120 gives 2 h while 90 stays 90 min. Zero
    // divides too and gives 0 h. Daily times are padded to two digits.
    const std::pair<Schedule, const char*> cases[] = {
        {Schedule::every(60), "alle 1 h"},       {Schedule::every(120), "alle 2 h"},
        {Schedule::every(90), "alle 90 min"},    {Schedule::every(5), "alle 5 min"},
        {Schedule::every(0), "alle 0 h"},        {Schedule::daily(23, 0), "täglich 23:00"},
        {Schedule::daily(7, 5), "täglich 07:05"}, {Schedule::onLaunch(), "beim Start"},
    };
    for (const auto& [s, label] : cases) EXPECT_EQ(s.label(), label);
}

TEST(Trigger, ScheduleJson) {
    struct Case {
        const char* json;
        std::optional<Schedule> expected;  // std::nullopt: unreadable
    };
    // Exactly one of the three known keys may be present: the extra note is ignored, but every
    // together with daily is refused. The value has to be an object, and for onLaunch its content
    // doesn't matter. Numbers have to be whole, so a 5 in quotes, 2.5 and null are unreadable.
    const Case cases[] = {
        {R"({"daily":{"hour":7,"minute":30}})", Schedule::daily(7, 30)},
        {R"({"every":{"minutes":60}})", Schedule::every(60)},
        {R"({"onLaunch":{}})", Schedule::onLaunch()},
        {R"({"onLaunch":{},"note":1})", Schedule::onLaunch()},
        {R"({"onLaunch":{"x":1}})", Schedule::onLaunch()},
        {R"({"every":{"minutes":30},"daily":{"hour":8,"minute":0}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"every":{}})", std::nullopt},
        {R"({"daily":{"hour":8}})", std::nullopt},
        {R"({"daily":{"hour":8,"minute":null}})", std::nullopt},
        {R"({"every":{"minutes":"5"}})", std::nullopt},
        {R"({"every":{"minutes":2.5}})", std::nullopt},
        {R"({"onLaunch":true})", std::nullopt},
        {R"({"onLaunch":null})", std::nullopt},
        {R"(["every"])", std::nullopt},
    };
    for (const auto& c : cases) {
        // Stays empty if fromJson throws DecodeError. Another type of exception isn't caught here
        // and fails the test.
        std::optional<Schedule> got;
        try {
            got = Schedule::fromJson(Json::parse(c.json));
        } catch (const DecodeError&) {
        }
        EXPECT_EQ(got, c.expected) << c.json;
    }
    try {
        Schedule::fromJson(Json::parse("{}"));
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
    }
    EXPECT_EQ(dumpJson(Schedule::daily(7, 30).toJson()), R"({"daily":{"hour":7,"minute":30}})");
    EXPECT_EQ(dumpJson(Schedule::every(60).toJson()), R"({"every":{"minutes":60}})");
    EXPECT_EQ(dumpJson(Schedule::onLaunch().toJson()), R"({"onLaunch":{}})");
}

TEST(Trigger, RecordStrictnessAndRoundTrips) {
    Json base = Json::parse(R"({"id":"11111111-2222-4333-8444-555555555555",
        "helperID":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","title":"Morgens","prompt":"Was gibt es Neues?",
        "schedule":{"daily":{"hour":8,"minute":0}},"enabled":true,"lastRun":800000000.5})");
    auto readable = [](const Json& j) {
        try {
            Trigger::fromJson(j);
            return true;
        } catch (const DecodeError&) {
            return false;
        }
    };
    EXPECT_TRUE(readable(base));
    // lastRun is left out of this list because it is the one optional field. For the others a null
    // is as bad as a missing key.
    for (const char* key : {"id", "helperID", "title", "prompt", "schedule", "enabled"}) {
        Json missing = base, null = base;
        missing.erase(key);
        null[key] = nullptr;
        EXPECT_FALSE(readable(missing)) << key;
        EXPECT_FALSE(readable(null)) << key;
    }
    Json wrong = base;
    // A number isn't taken for a boolean, not even 1.
    wrong["enabled"] = 1;
    EXPECT_FALSE(readable(wrong));
    wrong = base;
    wrong["schedule"] = Json::parse(R"({"every":{"minutes":30},"daily":{"hour":8,"minute":0}})");
    EXPECT_FALSE(readable(wrong));

    Json noRun = base;
    noRun.erase("lastRun");
    Trigger t = Trigger::fromJson(noRun);
    EXPECT_FALSE(t.lastRun);
    // Without a last run the key is left out and not written as null. Reading accepts both forms.
    EXPECT_FALSE(t.toJson().contains("lastRun"));
    noRun["lastRun"] = nullptr;
    EXPECT_FALSE(Trigger::fromJson(noRun).lastRun);

    EXPECT_EQ(Trigger::fromJson(base).lastRun, Date{800000000.5});
    for (auto schedule : {Schedule::daily(6, 45), Schedule::every(15), Schedule::onLaunch()}) {
        // Three schedules, each with and without a last run, give six round trips through text.
        // 12345.25 has an exact binary form, so comparing for equality is fair.
        for (std::optional<Date> lastRun : {std::optional<Date>{}, std::optional(Date{12345.25})}) {
            Trigger x = Trigger::fromJson(base);
            x.schedule = schedule;
            x.lastRun = lastRun;
            EXPECT_EQ(Trigger::fromJson(Json::parse(dumpJson(x.toJson()))), x) << schedule.label();
        }
    }
}

TEST(Trigger, CreatedTriggersWaitForTheirNextTime) {
    // Taken first, so that lastRun can be checked to be the time of creation or later. A new
    // trigger thus counts as having just run.
    Date before = Date::now();
    Uuid helper = Uuid::random();
    Trigger t = Trigger::created(helper, "Test", "Los", Schedule::every(60));
    EXPECT_TRUE(t.enabled);
    ASSERT_TRUE(t.lastRun);
    EXPECT_GE(*t.lastRun, before);
    EXPECT_EQ(t.helperID, helper);
    EXPECT_NE(Trigger::created(helper, "Test", "Los", Schedule::every(60)).id, t.id);
}
