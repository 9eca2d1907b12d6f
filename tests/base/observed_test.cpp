#include "base/observed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kv::Observed;

TEST(Observed, NotifiesOnlyOnRealChange) {
    Observed<std::vector<std::string>> list;
    int calls = 0;
    list.observe([&] { ++calls; });
    list.set({"a"});
    list.set({"a"});
    list.modify([](auto& v) { v.push_back("b"); });
    list.modify([](auto&) {});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(list.get().size(), 2u);
}
