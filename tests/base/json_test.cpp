#include "base/json.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

struct Record {
    std::string name;
    double speed = 0;
    std::optional<std::string> note;
    std::vector<Uuid> ids;

    static Record fromJson(const Json& j) {
        return Record{required<std::string>(j, "name"), required<double>(j, "speed"),
                      optional<std::string>(j, "note"), required<std::vector<Uuid>>(j, "ids")};
    }
    Json toJson() const {
        Json j{{"name", name}, {"speed", speed}, {"ids", encode(ids)}};
        putOptional(j, "note", note);
        return j;
    }
};

}  // namespace

TEST(Json, StrictRecordDecoding) {
    struct Case {
        const char* doc;
        bool readable;
    };
    const Case cases[] = {
        {R"({"name":"a","speed":1,"ids":[]})", true},                  // 1 read as 1.0
        {R"({"name":"a","speed":1.5,"ids":[],"extra":true})", true},   // unknown key ignored
        {R"({"name":"a","speed":1,"ids":[],"note":null})", true},      // optional null = unset
        {R"({"speed":1,"ids":[]})", false},                            // required missing
        {R"({"name":null,"speed":1,"ids":[]})", false},                // required null
        {R"({"name":5,"speed":1,"ids":[]})", false},                   // wrong type
        {R"({"name":"a","speed":"1","ids":[]})", false},               // number as string
        {R"({"name":"a","speed":1,"ids":[],"note":3})", false},        // optional of wrong type
        {R"({"name":"a","speed":1,"ids":["nope"]})", false},           // bad UUID
        {R"([1,2])", false},                                           // not an object
    };
    for (const auto& c : cases) {
        auto j = parseJson(c.doc);
        ASSERT_TRUE(j) << c.doc;
        bool ok = true;
        try {
            Record::fromJson(*j);
        } catch (const DecodeError&) {
            ok = false;
        }
        EXPECT_EQ(ok, c.readable) << c.doc;
    }
}

TEST(Json, OptionalOmittedWhenUnsetAndRoundTrip) {
    Record r{"x", 1.0, std::nullopt, {Uuid::random()}};
    auto text = dumpJson(r.toJson());
    EXPECT_EQ(text.find("note"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    r.note = "n";
    auto back = Record::fromJson(*parseJson(dumpJson(r.toJson())));
    EXPECT_EQ(back.note, "n");
    EXPECT_EQ(back.ids, r.ids);
}

TEST(Json, IntegersAcceptExactFloatsOnly) {
    EXPECT_EQ(decode<std::int64_t>(Json::parse("3.0")), 3);
    EXPECT_THROW(decode<std::int64_t>(Json::parse("3.5")), DecodeError);
    EXPECT_THROW(decode<std::int64_t>(Json::parse("true")), DecodeError);
    EXPECT_THROW(decode<bool>(Json::parse("1")), DecodeError);
}

TEST(Json, DatesAreSecondsSince2001) {
    Date d = Date::fromUnix(978307200.0 + 86400.5);
    EXPECT_EQ(dumpJson(encode(d)), "86400.5");
    EXPECT_EQ(decode<Date>(Json(10)).sinceReference, 10.0);
}

TEST(Json, InvalidUtf8IsReplacedOnOutput) {
    Json j = std::string("a\xff" "b");
    EXPECT_EQ(dumpJson(j), "\"a\xEF\xBF\xBD" "b\"");
    EXPECT_FALSE(parseJson("{\"a\":\"\xff\"}"));
    EXPECT_FALSE(parseJson("not json"));
}

TEST(Uuid, TextFormAndParsing) {
    auto u = Uuid::random();
    auto s = u.str();
    ASSERT_EQ(s.size(), 36u);
    EXPECT_EQ(s[14], '4');  // version 4
    EXPECT_TRUE(std::string("89AB").find(s[19]) != std::string::npos);
    for (char c : s) EXPECT_FALSE(c >= 'a' && c <= 'z');
    std::string lower = s;
    for (auto& c : lower) c = char(std::tolower(c));
    EXPECT_EQ(Uuid::parse(lower), u);
    EXPECT_EQ(u.shortId(), lower.substr(0, 6));
    EXPECT_FALSE(Uuid::parse("1234"));
    EXPECT_FALSE(Uuid::parse("ZZZZZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZZZZZZZZZ"));
    EXPECT_NE(Uuid::random(), Uuid::random());
}
