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
    std::string body = "Die Preise sind gefallen: „Angebot“ für 12 €.";
    AgentHub::notify(title, body);
    std::string expected = "\"" + title + "\" \"" + body + "\"";
    bool recorded = false;
    for (int i = 0; i < 500 && !recorded; ++i) {  // up to 10 s for the stand-in to record it
        g_usleep(20000);
        recorded = kv::test::readFile(log).find(expected) != std::string::npos;
    }
    EXPECT_TRUE(recorded) << kv::test::readFile(log);
}
