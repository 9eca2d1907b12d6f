// find_text on a real page: which text nodes count, the first hit selected
// and pointed at, and the answers with and without a look.
#include <gtest/gtest.h>

#include "page_fixture.h"

namespace kv {
namespace {

using test::PageTest;

constexpr const char* searchPage = R"(<!doctype html><title>Suche</title><body style="margin:0">
<script>var kontakt = "Kontakt im Skript";</script><style>/* Kontakt */</style>
<p style="display:none">Kontakt versteckt</p>
<p style="visibility:hidden">Kontakt unsichtbar</p>
<div style="height:2000px"></div>
<p id=erster>  Kontakt aufnehmen, Kontakt halten, Kontakt pflegen  </p>
<p>Das <b>Kon</b>takt-Formular</p>
<p>Zweiter Kontakt</p>
</body>)";

class FindTextTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        pages.serve("/suche", searchPage);
    }
};

TEST_F(FindTextTest, CountsVisibleTextNodesAndMarksTheFirstHit) {
    auto tab = open("/suche", Where::workshop);
    auto r = call("find_text", {{"text", "KONTAKT"}, {"look", false}}, session);
    ASSERT_FALSE(failed(r)) << r.dump();
    ASSERT_EQ(r["content"].size(), 1u);
    EXPECT_EQ(text(r), "2 Treffer, erster markiert: „Kontakt aufnehmen, Kontakt halten, Kontakt pflegen“ – Jetzt: "
                       "Suche – " + pages.url("/suche"));
    // The first occurrence is the selection, scrolled into view, and the
    // pointer stands on it.
    EXPECT_EQ(evaluate(tab, "getSelection().toString()"), "\"Kontakt\"");
    EXPECT_EQ(evaluate(tab, "getSelection().anchorNode.parentElement.id"), "\"erster\"");
    EXPECT_NE(evaluate(tab, "scrollY"), "0");
    ASSERT_TRUE(tab->agentPointer.get());
    const double vh = std::stod(evaluate(tab, "innerHeight"));
    EXPECT_GT(tab->agentPointer.get()->y, 0);
    EXPECT_LT(tab->agentPointer.get()->y, vh);

    // With a look: the text first, then the picture and its text.
    auto looked = call("find_text", {{"text", "zweiter"}}, session);
    ASSERT_EQ(looked["content"].size(), 3u);
    EXPECT_EQ(text(looked), "1 Treffer, erster markiert: „Zweiter Kontakt“");
    EXPECT_EQ(looked["content"][1]["type"], "image");
}

TEST_F(FindTextTest, NoHitLeavesThePointerWhereItWas) {
    auto tab = open("/suche", Where::workshop);
    for (const Json& wanted : {Json("Kontakt-Formular"), Json("im Skript"), Json("versteckt"), Json("gibt es nicht")}) {
        auto r = call("find_text", {{"text", wanted}}, session);
        EXPECT_FALSE(failed(r)) << wanted;
        ASSERT_EQ(r["content"].size(), 1u) << wanted;
        EXPECT_EQ(text(r), "Nicht gefunden.") << wanted;
    }
    EXPECT_FALSE(tab->agentPointer.get());
}

}  // namespace
}  // namespace kv
