// Notifications as the test session's stand-in server records them.
#include <glib.h>
#include <gtest/gtest.h>

#include "agents/agent_hub.h"
#include "base/random.h"
#include "support/test_env.h"

using namespace kv;

TEST(Notifier, PostsTitleAndBody) {
    const char* log = g_getenv("KV_NOTIFY_LOG");
    ASSERT_NE(log, nullptr) << "run inside scripts/test-session.sh";
    std::string title = "Zerla · Morgens " + secureRandomHex(4);
    AgentHub::notify(title, "Preise für <b>Räder</b> & Helme: 12 €.");
    // The stand-in reads bodies as markup, so the plain text arrives escaped.
    std::string expected = "\"" + title + "\" \"Preise für &lt;b&gt;Räder&lt;/b&gt; &amp; Helme: 12 €.\"";
    bool recorded = false;
    for (int i = 0; i < 500 && !recorded; ++i) {  // up to 10 s for the stand-in to record it
        g_usleep(20000);
        recorded = kv::test::readFile(log).find(expected) != std::string::npos;
    }
    EXPECT_TRUE(recorded) << kv::test::readFile(log);
}

TEST(Notifier, WithoutAServerNothingHappens) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kv-bus", TRUE);
            AgentHub::notify("Titel", "Text");
            AgentHub::notify("Titel", "Text");
            g_usleep(500000);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
