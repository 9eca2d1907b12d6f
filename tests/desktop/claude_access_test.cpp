// The API key against the real gnome-keyring of the test session. One test
// only: the key is one item, and test cases run as parallel processes (the
// lock keeps other programs' tests of the key out meanwhile).
#include "agents/claude_access.h"

#include <gtest/gtest.h>

#include "base/task.h"
#include "platform/secret_store.h"
#include "support/resource_lock.h"

using namespace kv;

namespace {
std::size_t storedKeys() {
    auto items = runSync(SecretStore::shared().search(std::string(ClaudeAccess::keyService),
                                                      std::string(ClaudeAccess::keyAccount), true));
    return items ? items->size() : 0;
}
}  // namespace

TEST(ClaudeAccess, ApiKeySetGetReplaceAndClear) {
    kv::test::ResourceLock apiKey("api-key");
    EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey(std::nullopt)));
    EXPECT_EQ(runSync(ClaudeAccess::apiKey()), std::nullopt);

    EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey("  sk-ant-erster\n")));
    EXPECT_EQ(runSync(ClaudeAccess::apiKey()), "sk-ant-erster");

    EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey("sk-ant-zweiter")));
    EXPECT_EQ(runSync(ClaudeAccess::apiKey()), "sk-ant-zweiter");
    EXPECT_EQ(storedKeys(), 1u);
    auto items = runSync(SecretStore::shared().search(std::string(ClaudeAccess::keyService), std::nullopt, true));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().account, "anthropic");
    EXPECT_EQ(items->front().secret, "sk-ant-zweiter");

    for (std::optional<std::string> removal : {std::optional<std::string>(" \t\n"), std::optional<std::string>("")}) {
        EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey("sk-ant-dritter")));
        EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey(removal)));
        EXPECT_EQ(runSync(ClaudeAccess::apiKey()), std::nullopt);
        EXPECT_EQ(storedKeys(), 0u);
    }

    // Bytes that are not UTF-8, or nothing at all, read as no key.
    for (std::string bytes : {std::string("sk-\xff\xfe"), std::string()}) {
        ASSERT_TRUE(runSync(SecretStore::shared().store(ClaudeAccess::keyService, ClaudeAccess::keyAccount,
                                                        ClaudeAccess::keyService, bytes)));
        EXPECT_EQ(runSync(ClaudeAccess::apiKey()), std::nullopt);
    }
    EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey(std::nullopt)));
    EXPECT_EQ(storedKeys(), 0u);
}
