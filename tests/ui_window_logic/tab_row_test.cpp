/*
 * Checks the logic behind one row of the tab sidebar without opening a window. In the first half a
 * set of TabRowFacts goes in and a look or a list of menu entries comes out, compared with tables
 * of expected values. The second half adds tabs to the browser of the model fixture, runs drops
 * and menu actions on them and reads the browser's tab list back. The menu entries are tied to the
 * actions by their Id: what tabMenu offers is what TabRowActions::run takes.
 */
#include "ui/sidebar/tab_row_state.h"

#include <gtest/gtest.h>

#include "models_fixture.h"

using namespace kv;

namespace {

using Look = TabRowLook;

// Sets just the two fields the row's mark is checked against, name and hue; the rest of the Helper
// keeps its defaults.
Helper helperNamed(const std::string& name, double hue) {
    Helper h;
    h.name = name;
    h.hue = hue;
    return h;
}

TEST(TabRowLook, FollowsSelectionSleepHoverAndDriver) {
    struct Case {
        const char* name;
        TabRowFacts facts;
        double opacity;
        Look::TitleColor color;
        bool medium, close, bar;
        Look::Background background;
    };
    // Both flags are set on purpose: selection has to win over sleep, so the expected opacity is
    // 1.0 and not the 0.55 of a sleeping background tab.
    TabRowFacts selected{.selected = true, .asleep = true};
    TabRowFacts asleep{.asleep = true};
    TabRowFacts awake{};
    TabRowFacts hovered{.hovered = true};
    const Case cases[] = {
        {"selected (even asleep)", selected, 1.0, Look::TitleColor::text, true, true, true, Look::Background::selected},
        {"asleep in the background", asleep, 0.55, Look::TitleColor::faint, false, false, false, Look::Background::clear},
        {"awake in the background", awake, 1.0, Look::TitleColor::muted, false, false, false, Look::Background::clear},
        {"hovered", hovered, 1.0, Look::TitleColor::muted, false, true, false, Look::Background::hover},
    };
    // EXPECT instead of ASSERT lets the remaining rows run after a failure, and the streamed name
    // tells which row it was.
    for (const auto& c : cases) {
        auto look = Look::of(c.facts);
        EXPECT_EQ(look.iconOpacity, c.opacity) << c.name;
        EXPECT_EQ(look.titleColor, c.color) << c.name;
        EXPECT_EQ(look.titleMedium, c.medium) << c.name;
        EXPECT_EQ(look.closeButton, c.close) << c.name;
        EXPECT_EQ(look.selectionBar, c.bar) << c.name;
        EXPECT_EQ(look.background, c.background) << c.name;
    }
}

TEST(TabRowLook, DriverMarkReplacesThePrivateMark) {
    TabRowFacts priv{.isPrivate = true};
    EXPECT_EQ(Look::of(priv).mark, Look::Mark::privateMask);
    EXPECT_EQ(Look::of(TabRowFacts{}).mark, Look::Mark::none);

    // Private and driven at once: the working mark wins over the mask, and takes its hue and the
    // name in its tooltip from the helper.
    TabRowFacts driven{.isPrivate = true, .claimed = true, .driverHelper = helperNamed("Zerla", 0.74)};
    auto look = Look::of(driven);
    EXPECT_EQ(look.mark, Look::Mark::working);
    EXPECT_EQ(look.markHue, 0.74);
    EXPECT_EQ(look.markTooltip, "Zerla arbeitet hier");

    // Claimed by a conversation the hub no longer has: no working mark.
    TabRowFacts orphan{.claimed = true};
    // The claim alone is not enough, since hue and tooltip can only come from a known helper.
    EXPECT_EQ(Look::of(orphan).mark, Look::Mark::none);
}

TEST(TabRowMenu, EntriesAndWhenSleepIsOffered) {
    using Id = TabMenuEntry::Id;
    auto menu = tabMenu(TabRowFacts{});
    std::vector<std::string> titles;
    for (const auto& e : menu) titles.push_back(e.title);
    // Comparing the whole list fixes the order as well, which the checks by index below depend on.
    // The two empty titles are the dividers.
    EXPECT_EQ(titles, (std::vector<std::string>{"Anheften", "Neu laden", "Duplizieren", "Schlafen legen", "",
                                                "Helfer fragen: Seite zusammenfassen", "", "Andere Tabs schließen",
                                                "Tab schließen"}));
    EXPECT_EQ(menu[4].id, Id::divider);
    EXPECT_TRUE(menu.back().destructive);
    // The first entry is a switch whose title follows the pinned state: "Anheften" for a loose
    // tab, "Lösen" for a pinned one.
    EXPECT_EQ(tabMenu(TabRowFacts{.pinned = true})[0].title, "Lösen");

    struct Case {
        const char* name;
        TabRowFacts facts;
        bool sleepEnabled;
    };
    // Being selected, asleep or claimed is each enough to rule sleep out. Here the claim counts
    // even without a known helper, unlike for the working mark.
    const Case cases[] = {
        {"awake background tab", {}, true},
        {"selected", {.selected = true}, false},
        {"asleep", {.asleep = true}, false},
        {"a helper works in it", {.claimed = true}, false},
        {"claimed by a conversation the hub lost", {.claimed = true, .driverHelper = std::nullopt}, false},
    };
    for (const auto& c : cases) {
        auto entries = tabMenu(c.facts);
        // The entry keeps its place at index 3 when it can't be used; it is disabled, not removed.
        EXPECT_EQ(entries[3].id, Id::sleep);
        EXPECT_EQ(entries[3].enabled, c.sleepEnabled) << c.name;
        for (const auto& e : entries)
            if (e.id != Id::sleep) {
                EXPECT_TRUE(e.enabled) << c.name << ": " << e.title;
            }
    }
}

TEST(TabRowDrop, OnlyAUuidIsAccepted) {
    auto id = Uuid::random();
    std::string lower = id.str();
    // The cast matters: std::tolower is undefined for negative char values.
    for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    struct Case {
        std::vector<std::string> texts;
        bool accepted;
    };
    // Near misses are refused, not repaired: a trailing space or 35 of the 36 characters is no id.
    // Texts after the first are ignored whether the first one is good or bad.
    const Case cases[] = {
        {{}, false},
        {{""}, false},
        {{"kein Tab"}, false},
        {{id.str() + " "}, false},
        {{id.str().substr(0, 35)}, false},
        {{"https://example.org/", id.str()}, false},  // only the first text counts
        {{id.str()}, true},
        {{lower}, true},
        {{id.str(), "mehr"}, true},
    };
    for (const auto& c : cases) {
        auto got = TabRowActions::droppedTabID(c.texts);
        // front() on an empty vector is undefined, so the case without texts gets a label of its
        // own.
        EXPECT_EQ(got.has_value(), c.accepted) << (c.texts.empty() ? "(none)" : c.texts.front());
        if (c.accepted) {
            // Both spellings have to parse to the same id, so letter case must not matter.
            EXPECT_EQ(*got, id);
        }
    }
}

class TabRowModels : public kv::test::ModelsTest {};

TEST_F(TabRowModels, DropMovesInFrontOfTheRowAndNeverPins) {
    auto a = addTab(std::nullopt, "A");
    auto b = addTab(std::nullopt, "B");
    auto c = addTab(std::nullopt, "C");
    // Makes A the pinned row, so that the last drop can show that the dragged tab doesn't take
    // over the pin.
    a->pinned.set(true);
    // Joins the one-letter titles in tab order, so "CAB" means C was moved to the front.
    auto order = [&] {
        std::string s;
        for (const auto& t : browser->tabs.get()) s += t->title.get();
        return s;
    };

    // False means the payload was no tab id at all. The two drops after it return true although
    // nothing moves, because the id itself was readable.
    EXPECT_FALSE(TabRowActions::drop(*browser, *a, {"nicht-uuid"}));
    EXPECT_EQ(order(), "ABC");
    EXPECT_TRUE(TabRowActions::drop(*browser, *c, {c->id.str()}));  // onto itself
    EXPECT_EQ(order(), "ABC");
    EXPECT_TRUE(TabRowActions::drop(*browser, *a, {Uuid::random().str()}));  // a tab that is gone
    EXPECT_EQ(order(), "ABC");
    EXPECT_TRUE(TabRowActions::drop(*browser, *a, {c->id.str()}));  // onto the pinned row
    EXPECT_EQ(order(), "CAB");
    EXPECT_FALSE(c->pinned.get());
}

TEST_F(TabRowModels, MenuActionsOnBlankTabs) {
    using Id = TabMenuEntry::Id;
    auto pinned = addTab(std::nullopt, "P");
    pinned->pinned.set(true);
    auto self = addTab(std::nullopt, "S");
    auto other = addTab(std::nullopt, "O", /*isPrivate=*/true);
    addTab(std::nullopt, "Q");
    // The private tab is selected so that closeOthers closes the selected one and has to find
    // another selection.
    browser->select(other);

    TabRowActions::run(Id::duplicate, models(), self);  // no address: nothing
    EXPECT_EQ(browser->tabs->size(), 4u);

    TabRowActions::run(Id::pin, models(), self);
    EXPECT_TRUE(self->pinned.get());
    TabRowActions::run(Id::pin, models(), self);
    EXPECT_FALSE(self->pinned.get());

    TabRowActions::run(Id::closeOthers, models(), self);  // private tabs close too; pinned ones stay
    // ASSERT, because the lines below index into the list. Of P, S, O and Q only the pinned P and
    // the tab itself are left.
    ASSERT_EQ(browser->tabs->size(), 2u);
    EXPECT_EQ(browser->tabs.get()[0], pinned);
    EXPECT_EQ(browser->tabs.get()[1], self);
    EXPECT_TRUE(browser->selected());

    TabRowActions::run(Id::closeOthers, models(), pinned);  // on a pinned tab: unpinned ones close
    ASSERT_EQ(browser->tabs->size(), 1u);
    EXPECT_EQ(browser->tabs.get()[0], pinned);

    TabRowActions::run(Id::close, models(), pinned);  // the only tab: a new blank one, selected
    ASSERT_EQ(browser->tabs->size(), 1u);
    // The list is as long as before, so only the identity of the tab shows that the old one was
    // closed and replaced.
    EXPECT_NE(browser->tabs.get()[0], pinned);
    EXPECT_EQ(browser->selectedID.get(), browser->tabs.get()[0]->id);
}

}  // namespace
