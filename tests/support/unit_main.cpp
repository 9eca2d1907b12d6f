/*
 * Runs all tests once the tool lists are bound; GoogleTest deletes the environment.
 */
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kv::test::bindToolLists();
    testing::AddGlobalTestEnvironment(new kv::test::PrivateDirsEnvironment());
    return RUN_ALL_TESTS();
}
