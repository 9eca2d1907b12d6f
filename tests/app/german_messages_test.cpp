// The locale the program gives itself before GTK starts, on a machine that
// has the English locale but not the German one: every category loads, the
// formats stay the desktop's where the machine has its locale, and GTK's own
// words come out German.
#include "app/german_messages.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <libintl.h>
#include <locale.h>

#include <map>
#include <optional>
#include <string>

#include "support/test_env.h"

using namespace kv;

namespace {

// The whole list is saved and cleared, LOCPATH included, so that settings of the machine don't
// reach the test.
constexpr const char* variables[] = {"LC_ALL",      "LC_CTYPE",  "LC_NUMERIC",     "LC_TIME",
                                     "LC_COLLATE",  "LC_MONETARY", "LC_MESSAGES",  "LC_PAPER",
                                     "LC_NAME",     "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
                                     "LC_IDENTIFICATION", "LANG", "LANGUAGE", "LOCPATH"};

// The English locale compiled once into a folder of the test's own.
const std::string& englishOnly() {
    // Both statics are set up on the first call, so localedef runs once, and the folder object
    // lives until the process ends.
    static kv::test::TempDir dir;
    static const std::string path = [] {
        // The slash in the path makes localedef write a folder there and leave the system's locale
        // archive alone.
        const std::string target = (dir.path() / "en_US.UTF-8").string();
        const char* argv[] = {"localedef", "-i", "en_US", "-f", "UTF-8", target.c_str(), nullptr};
        gint status = 0;
        const bool made =
            g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                         GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                         nullptr, nullptr, nullptr, nullptr, &status, nullptr) &&
            g_spawn_check_wait_status(status, nullptr);
        // ASSERT can't be used here: it returns without a value, and this lambda returns a string.
        EXPECT_TRUE(made) << "localedef failed";
        return dir.path().string();
    }();
    return path;
}

// Keeps the test process's own environment and locale.
class GermanMessages : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : variables) {
            // An unset variable is kept apart from an empty one, so TearDown can remove it again.
            if (const char* value = g_getenv(name)) saved[name] = value;
            else saved[name] = std::nullopt;
            g_unsetenv(name);
        }
        // Has to come after the loop, which clears LOCPATH as well. With LOCPATH set, glibc
        // doesn't use the locale archive, so a German locale stored in there isn't found.
        g_setenv("LOCPATH", englishOnly().c_str(), TRUE);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) g_setenv(name.c_str(), value->c_str(), TRUE);
            else g_unsetenv(name.c_str());
        }
        // TearDown also runs when an ASSERT has ended the test early, before the test could reset
        // the locale itself.
        setlocale(LC_ALL, "C");
    }
    std::map<std::string, std::optional<std::string>> saved;
};

struct Case {
    const char* desktop;
    std::map<std::string, std::string> environment;
    const char* ctype;
    const char* time;
    const char* messages;
};

TEST_F(GermanMessages, EveryCategoryLoadsAndGtksWordsAreGerman) {
    // A category whose locale can't load gets C.UTF-8 on its own: with German dates LC_TIME
    // changes while the other two stay English. LC_ALL outranks LANG, so German there sends all
    // three to C.UTF-8. With nothing set the messages still get C.UTF-8, as gettext doesn't
    // translate in the plain C locale.
    const Case cases[] = {
        {"German, not installed", {{"LANG", "de_DE.UTF-8"}}, "C.UTF-8", "C.UTF-8", "C.UTF-8"},
        {"English", {{"LANG", "en_US.UTF-8"}}, "en_US.UTF-8", "en_US.UTF-8", "en_US.UTF-8"},
        {"English with German dates, not installed",
         {{"LANG", "en_US.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}},
         "en_US.UTF-8", "C.UTF-8", "en_US.UTF-8"},
        {"English with German messages, not installed",
         {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}},
         "en_US.UTF-8", "en_US.UTF-8", "C.UTF-8"},
        {"German for all, not installed", {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}}, "C.UTF-8",
         "C.UTF-8", "C.UTF-8"},
        {"English for all", {{"LC_ALL", "en_US.UTF-8"}}, "en_US.UTF-8", "en_US.UTF-8", "en_US.UTF-8"},
        {"none", {}, "C", "C", "C.UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        // LOCPATH stays, or the English locale would be out of reach. The others are cleared so
        // that a row doesn't inherit from the one before.
        for (const char* name : variables)
            if (std::string(name) != "LOCPATH") g_unsetenv(name);
        for (const auto& [name, value] : c.environment) g_setenv(name.c_str(), value.c_str(), TRUE);
        pinGermanMessages();
        // What GTK does first when it starts.
        ASSERT_NE(setlocale(LC_ALL, ""), nullptr);
        EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), c.ctype);
        EXPECT_STREQ(setlocale(LC_TIME, nullptr), c.time);
        EXPECT_STREQ(setlocale(LC_MESSAGES, nullptr), c.messages);
        // gettext hands the text back unchanged if it finds no translation, so this also needs
        // GTK's German catalogue on the machine.
        EXPECT_STREQ(dgettext("gtk30", "_Cancel"), "_Abbrechen");
        setlocale(LC_ALL, "C");
    }
}

}  // namespace
