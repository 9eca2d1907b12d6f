// Every page script the program carries is valid script source, so a typo
// fails here and not in a helper's session.
#include "tools/page_scripts.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

namespace kv {
namespace {

TEST(PageScripts, EveryScriptIsValidSource) {
    auto names = PageScripts::names();
    ASSERT_FALSE(names.empty());
    JSCContext* context = jsc_context_new();
    for (const auto& name : names) {
        const std::string& source = PageScripts::source(name);
        EXPECT_FALSE(source.empty()) << name;
        JSCException* exception = nullptr;
        auto result = jsc_context_check_syntax(context, source.c_str(), gssize(source.size()),
                                               JSC_CHECK_SYNTAX_MODE_SCRIPT, (name + ".js").c_str(), 1, &exception);
        g_autofree char* report = exception ? jsc_exception_report(exception) : nullptr;
        EXPECT_EQ(result, JSC_CHECK_SYNTAX_RESULT_SUCCESS) << name << ".js: " << (report ? report : "");
        if (exception) g_object_unref(exception);
    }
    g_object_unref(context);
}

TEST(PageScripts, AnUnknownNameHasNoSource) {
    EXPECT_THROW(PageScripts::source("gibt-es-nicht"), std::out_of_range);
}

}  // namespace
}  // namespace kv
