// The helper's pointer: where it first appears and where it goes.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "base/task.h"
#include "tools/agent_pointer.h"
#include "tools/page_tools.h"
#include "tools_fixture.h"
#include "ui/main_window.h"

namespace kv {
namespace {

class AgentPointerTest : public test::ToolsTest {
protected:
    // The pointer's values while the call runs, in order.
    std::vector<std::optional<PagePoint>> show(const Browser::TabPtr& tab, PagePoint point) {
        std::vector<std::optional<PagePoint>> seen;
        auto watch = tab->agentPointer.observe([&] { seen.push_back(tab->agentPointer.get()); });
        runSync(Tools::showPointer(tab, Tools::web(*tab), point));
        watch.disconnect();
        return seen;
    }
    using Seen = std::vector<std::optional<PagePoint>>;
};

TEST_F(AgentPointerTest, AppearsAtTheBottomCentreThenGoesToItsTarget) {
    mainWindow();
    auto shown = addTab("about:blank", /*select=*/true);
    auto background = addTab("about:blank");

    // In the workshop: the view is 1280 × 860.
    EXPECT_EQ(show(background, {100, 200}), (Seen{PagePoint{640, 820}, PagePoint{100, 200}}));
    EXPECT_EQ(show(background, {100, 200}), Seen{}) << "already there";
    EXPECT_EQ(show(background, {300, 50}), (Seen{PagePoint{300, 50}}));
    // A point that is no number leaves the pointer where it is.
    EXPECT_EQ(show(background, {std::numeric_limits<double>::quiet_NaN(), 5}), Seen{});
    // Released at the end of a turn, it starts from the bottom again.
    background->agentPointer.set(std::nullopt);
    EXPECT_EQ(show(background, {1, 2}), (Seen{PagePoint{640, 820}, PagePoint{1, 2}}));

    // In the main window: the bottom centre of the page area there.
    GtkWidget* view = GTK_WIDGET(Tools::web(*shown));
    const PagePoint start{gtk_widget_get_allocated_width(view) / 2.0, gtk_widget_get_allocated_height(view) - 40.0};
    EXPECT_NE(start, (PagePoint{640, 820}));
    EXPECT_EQ(show(shown, {10, 20}), (Seen{start, PagePoint{10, 20}}));
    EXPECT_EQ(background->agentPointer.get(), (PagePoint{1, 2})) << "each tab has its own pointer";
}

}  // namespace
}  // namespace kv
