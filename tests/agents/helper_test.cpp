/*
 * Checks how helper records are read from JSON and written back, and what the built-in and newly
 * made helpers contain. One complete record serves as the base: the strictness test changes a
 * single key per case and asks only whether reading throws, while the tests of optional fields and
 * speed look at the values read. The round trip goes through JSON text, not just through the
 * object tree, and relies on the equality that is tested beside it. The tests share nothing but
 * the constant record and the table of defaults, so their order does not matter.
 */
#include "agents/helper.h"

#include <gtest/gtest.h>

#include <set>

using namespace kv;

namespace {

// Sets the optional keys as well as the required ones, so a case that removes or spoils one key
// leaves an otherwise valid record.
const char* fullHelper = R"({
  "id": "6F2B1C9E-3D4A-4B5C-8D7E-1A2B3C4D5E6F", "name": "Eule", "hue": 0.5,
  "instructions": "Sei weise.", "model": "haiku", "skills": ["kurz", "mac"],
  "customSkills": [{"id": "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "name": "Reime", "prompt": "Reime."}],
  "memory": ["Mag Tee"], "servers": ["vask"], "effort": "low", "voice": "v", "speed": 0.8, "version": 3
})";

struct Mutation {
    const char* what;
    std::vector<std::string> path;  // key path into the record; the last one is changed
    // A Json null is a value like any other here: the key stays and holds null, which is a
    // different case from a removed key.
    std::optional<Json> value;      // std::nullopt: the key is removed
    bool readable;
};

// Takes the record by value, so the pointer below walks through a private copy and the base stays
// intact for the next case.
Json mutated(Json j, const Mutation& m) {
    Json* obj = &j;
    // Stops one step short of the end, at the object that holds the key to change. For
    // {"customSkills", "0", "id"} it enters the array, then its first element, and "id" is erased
    // there. The path must not be empty, because back() is called on it.
    for (std::size_t i = 0; i + 1 < m.path.size(); ++i) {
        const auto& k = m.path[i];
        // Only "0" is understood as an array index; any other string is used as an object key.
        obj = k == "0" ? &(*obj)[0] : &(*obj)[k];
    }
    // Assigning also adds a key that was not there, which the "unknown key" case needs.
    if (m.value)
        (*obj)[m.path.back()] = *m.value;
    else
        obj->erase(m.path.back());
    return j;
}

bool readable(const Json& j) {
    try {
        Helper::fromJson(j);
        return true;
    } catch (const DecodeError&) {
        // Only DecodeError counts as unreadable. Any other exception passes through and fails the
        // test.
        return false;
    }
}

}  // namespace

TEST(Helper, StrictnessOfTheRecord) {
    // Required keys are refused when missing or null; optional ones accept both but still refuse a
    // wrong type. An integer is fine where a fraction is expected (hue, speed), but 2.5 is not
    // accepted as a version.
    const Mutation cases[] = {
        {"as is", {"name"}, Json("Eule"), true},
        {"missing memory", {"memory"}, std::nullopt, false},
        {"null memory", {"memory"}, Json(nullptr), false},
        {"missing id", {"id"}, std::nullopt, false},
        {"id not a UUID", {"id"}, Json("kein-uuid"), false},
        {"lower-case id", {"id"}, Json("6f2b1c9e-3d4a-4b5c-8d7e-1a2b3c4d5e6f"), true},
        {"hue as string", {"hue"}, Json("x"), false},
        {"hue as integer", {"hue"}, Json(1), true},
        {"name as number", {"name"}, Json(5), false},
        {"skills with a number", {"skills"}, Json::array({"kurz", 1}), false},
        {"customSkills missing", {"customSkills"}, std::nullopt, false},
        {"custom skill without id", {"customSkills", "0", "id"}, std::nullopt, false},
        {"custom skill with null prompt", {"customSkills", "0", "prompt"}, Json(nullptr), false},
        {"servers missing", {"servers"}, std::nullopt, true},
        {"servers null", {"servers"}, Json(nullptr), true},
        {"servers wrong type", {"servers"}, Json("vask"), false},
        {"effort null", {"effort"}, Json(nullptr), true},
        {"speed as integer", {"speed"}, Json(1), true},
        {"speed as string", {"speed"}, Json("1"), false},
        {"version as float", {"version"}, Json(2.5), false},
        {"unknown key", {"farbe"}, Json("grün"), true},
    };
    Json base = Json::parse(fullHelper);
    for (const auto& c : cases) EXPECT_EQ(readable(mutated(base, c)), c.readable) << c.what;

    EXPECT_FALSE(readable(Json::array()));
    EXPECT_FALSE(readable(Json(nullptr)));
}

TEST(Helper, OptionalFieldsReadAsUnsetAndStayUnwritten) {
    Json j = Json::parse(fullHelper);
    for (const char* k : {"servers", "effort", "voice", "speed", "version"}) j.erase(k);
    // Puts voice back as null, so both forms of unset are covered: null here, missing for the
    // other four.
    j["voice"] = nullptr;
    Helper h = Helper::fromJson(j);
    EXPECT_FALSE(h.servers);
    EXPECT_FALSE(h.voice);
    EXPECT_FALSE(h.speed);
    Json out = h.toJson();
    std::set<std::string> keys;
    for (auto it = out.begin(); it != out.end(); ++it) keys.insert(it.key());
    // Unset fields are left out altogether; even the voice that came in as null is not written as
    // null.
    EXPECT_EQ(keys, (std::set<std::string>{"id", "name", "hue", "instructions", "model", "skills", "customSkills",
                                           "memory"}));

    // An empty servers list is set, unlike a missing one.
    j["servers"] = Json::array();
    // This comparison holds only if the optional has a value, so it tells an empty list from an
    // unset one.
    EXPECT_EQ(Helper::fromJson(j).servers, std::vector<std::string>{});
    EXPECT_NE(Helper::fromJson(j), h);
}

TEST(Helper, IntegerSpeedReadsAsDouble) {
    Json j = Json::parse(fullHelper);
    j["speed"] = 1;
    Helper h = Helper::fromJson(j);
    // Stops the test here if speed is unset, before the next line dereferences it.
    ASSERT_TRUE(h.speed);
    EXPECT_EQ(*h.speed, 1.0);
}

TEST(Helper, RoundTripsAndEquality) {
    std::vector<Helper> all = Helper::defaults();
    all.push_back(Helper::fromJson(Json::parse(fullHelper)));
    all.push_back(Helper::makeNew());
    for (const auto& h : all) {
        // Each field must survive being printed and parsed, so the hue has to come back as exactly
        // the same double.
        Helper back = Helper::fromJson(Json::parse(dumpJson(h.toJson())));
        EXPECT_EQ(back, h) << h.name;
    }
    Helper a = all[0], b = all[0];
    b.memory.push_back("Neue Notiz");
    EXPECT_NE(a, b);
    // Undoes the first change, so the second inequality rests on customSkills alone.
    b = a;
    b.customSkills.push_back(CustomSkill{Uuid::random(), "x", "y"});
    EXPECT_NE(a, b);
}

TEST(Helper, BuiltInHelpers) {
    // Bound by reference, because the last check compares addresses and a copy would fail it.
    const auto& d = Helper::defaults();
    ASSERT_EQ(d.size(), 4u);
    const char* names[] = {"Zerla", "Spürnase", "Schnäppchen", "Kurzfassung"};
    std::set<Uuid> ids;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d[i].name, names[i]);
        EXPECT_EQ(d[i].version, 3);
        EXPECT_EQ(d[i].servers, std::vector<std::string>{});
        EXPECT_TRUE(d[i].customSkills.empty() && d[i].memory.empty());
        // A set drops duplicates, so four entries at the end prove four different ids.
        ids.insert(d[i].id);
    }
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(d[2].speed, 0.95);
    EXPECT_FALSE(d[0].speed);
    EXPECT_EQ(d[1].effort, "max");
    EXPECT_EQ(d[3].model, "sonnet");
    EXPECT_EQ(d[3].voice, "de_DE-morvane-low");
    EXPECT_EQ(d[0].skills,
              (std::vector<std::string>{"quellen", "konten", "formulare", "claudeskills", "dateien", "terminal"}));
    // The same table on every read.
    EXPECT_EQ(&Helper::defaults(), &d);
}

TEST(Helper, NewHelperOfTheEditor) {
    Helper h = Helper::makeNew();
    EXPECT_EQ(h.name, "Neuer Helfer");
    EXPECT_EQ(h.instructions, "Beschreibe hier, wer dieser Helfer ist und wie er arbeiten soll.");
    EXPECT_EQ(h.model, "sonnet");
    EXPECT_GE(h.hue, 0.0);
    EXPECT_LT(h.hue, 1.0);
    // All five are unset, unlike in the built-in helpers, where servers is set to an empty list
    // and version to 3.
    EXPECT_FALSE(h.servers || h.effort || h.voice || h.speed || h.version);
    EXPECT_NE(Helper::makeNew().id, h.id);
}
