// wait_for on real pages: a text that is there or comes later, one that
// never comes, and how the limit is read and reported.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "page_fixture.h"
#include "tools/wait_for_tool.h"

namespace kv {
namespace {

using test::PageTest;

class WaitForTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        pages.serve("/spaeter", R"(<!doctype html><title>Später</title><body><p>Bitte warten</p><script>
setTimeout(() => { const p = document.createElement("p"); p.textContent = "Fertig geladen"; document.body.append(p); }, 700);
</script>)");
    }

    static bool arrived(const std::string& answer, const std::string& text) {
        return std::regex_match(answer, std::regex("„" + text + "“ ist da \\(nach [0-9]+\\.[0-9] s\\)\\."));
    }
};

TEST_F(WaitForTest, TextThatIsThereOrComesLater) {
    auto tab = open("/spaeter", Where::workshop);
    auto r = call("wait_for", {{"text", "BITTE warten"}, {"look", true}}, session);
    EXPECT_FALSE(failed(r));
    ASSERT_EQ(r["content"].size(), 1u);
    EXPECT_TRUE(arrived(text(r), "BITTE warten")) << text(r);

    EXPECT_TRUE(arrived(text(call("wait_for", {{"text", "fertig"}, {"timeout", 15}}, session)), "fertig"));
    EXPECT_EQ(evaluate(tab, "document.body.innerText.includes('Fertig')"), "true");
    // An empty text is on every page with a body.
    EXPECT_TRUE(arrived(text(call("wait_for", Json::object(), session)), ""));
    // A limit that is no number counts as absent: the page is checked.
    EXPECT_TRUE(arrived(text(call("wait_for", {{"text", "Bitte"}, {"timeout", -std::numeric_limits<double>::infinity()}},
                                  session)),
                        "Bitte"));
}

TEST_F(WaitForTest, TextThatNeverComes) {
    open("/spaeter", Where::workshop);
    struct Case {
        Json timeout;
        std::string seconds;
    } cases[] = {
        {0.5, "0"},
        {0, "0"},
        {-3.7, "-3"},
        {-1e300, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        auto r = call("wait_for", {{"text", "Nie da"}, {"timeout", c.timeout}}, session);
        EXPECT_FALSE(failed(r)) << c.timeout.dump();
        EXPECT_EQ(text(r), "„Nie da“ ist nach " + c.seconds + " s nicht erschienen.") << c.timeout.dump();
    }
}

TEST_F(WaitForTest, SecondsWithOneDecimalAndAPoint) {
    EXPECT_EQ(Tools::tenths(0), "0.0");
    EXPECT_EQ(Tools::tenths(0.04), "0.0");
    EXPECT_EQ(Tools::tenths(3.14159), "3.1");
    EXPECT_EQ(Tools::tenths(12.96), "13.0");
    EXPECT_EQ(Tools::tenths(20), "20.0");
}

}  // namespace
}  // namespace kv
