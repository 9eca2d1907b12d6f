// The load bar along the top of the page area while a page loads in the
// window: its gradient runs from the accent over juice to the light accent
// across the bar itself, whatever part of the page's width the bar covers.
#include "core/downloads.h"
#include "support/pictures.h"
#include "ui/content_area.h"
#include "ui/root_view.h"
#include "ui/theme/theme.h"
#include "window_fixture.h"

using namespace kv;

namespace {

class ProgressLineTest : public kv::test::WindowTest {};

TEST_F(ProgressLineTest, TheGradientSpansTheBarNotThePage) {
    // A page whose answer keeps the tab loading until the test ends.
    kv::test::HttpResponse held;
    held.body = "<title>Langsam</title>";
    held.delay = std::chrono::minutes(1);
    server.handle("/langsam", [held](const kv::test::HttpRequest&) { return held; });
    Downloads downloads(dir_.path() / "Downloads");
    auto* root = Gtk::make_managed<RootView>(*browser, *store, *hub, downloads);
    host(*root, 1360, 860);
    auto tab = browser->newTab(server.url("/langsam"), true, nullptr, false, nullptr);
    auto& area = root->contentArea();
    auto& line = area.progressLine();
    // Loading, the bar shown and done easing to the engine's progress.
    ASSERT_TRUE(kv::test::waitUntil([&] {
        return tab->isLoading.get() && area.progressShown() && line.get_mapped() &&
               line.get_allocated_width() == area.get_allocated_width() && line.shownProgress() == tab->progress.get();
    }));
    settle();

    const auto picture = kv::test::drawn(line);
    // The bar is opaque; its glow beyond it is not.
    int end = 0;
    while (end < picture.width && (picture.at(end, 1) >> 24) == 255) ++end;
    ASSERT_GT(end, 0);
    ASSERT_LT(end, picture.width / 2) << "progress " << tab->progress.get();
    EXPECT_NEAR(end, ProgressLine::barWidth(tab->progress.get(), picture.width), 1);
    EXPECT_TRUE(kv::test::near(picture.at(0, 1), Theme::noxel)) << std::hex << picture.at(0, 1);
    EXPECT_TRUE(kv::test::near(picture.at(end / 2, 1), Theme::juice)) << std::hex << picture.at(end / 2, 1);
    EXPECT_TRUE(kv::test::near(picture.at(end - 1, 1), Theme::noxelLight)) << std::hex << picture.at(end - 1, 1);
}

}  // namespace
