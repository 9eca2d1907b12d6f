/*
 * Drives the find bar above a real web page and checks what it searches, in which direction, and
 * how it closes. The fixture loads a page that holds "Wort" twice and counts the find controller's
 * signals, so a test changes the field or clicks a button and then waits for the count to move.
 * The bar and the window model share the search text and the flag that shows the bar; clearing
 * that flag destroys the bar through an observer, as the page area would.
 */
#include "ui/find_bar.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>

#include <cstdint>
#include <functional>

#include "window_fixture.h"

using namespace kv;

namespace {

class FindBarTest : public kv::test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        server.serve("/wort", "<html><body><p>Ein Wort hier und noch ein Wort dort.</p></body></html>");
        tab = addTab(std::nullopt);
        ASSERT_TRUE(load(tab, "/wort"));
        browser->select(tab);
        auto* find = webkit_web_view_get_find_controller(tab->webView());
        // The controller reports each result through one of two signals, and the counter's address
        // travels as user data. The found signal also carries a match count, so its handler needs
        // one parameter more than the other.
        g_signal_connect(find, "found-text", G_CALLBACK(+[](WebKitFindController*, guint, int* n) { ++*n; }),
                         &found);
        g_signal_connect(find, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, int* n) { ++*n; }),
                         &missed);
    }

    void TearDown() override {
        // The observer captures this fixture and its bar, so it is cut off before the base class
        // takes down the window and the model.
        closing_.disconnect();
        WindowTest::TearDown();
    }

    // The bar over the tab's page in one window. As the page area does, the
    // bar goes when the window model closes it.
    FindBar& show() {
        // The column, the page in it and the observer are made once. A later call only adds a
        // fresh bar, which lets a test open the bar several times over the same page.
        if (!column) {
            column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
            column->pack_end(*Glib::wrap(GTK_WIDGET(tab->webView())), Gtk::PACK_EXPAND_WIDGET);
            host(*column);
            closing_ = browser->showFind.observe([this] {
                // Opening the bar also notifies, and there may be no bar to remove; both cases end
                // here. Resetting the pointer below prevents a second destroy and lets tests see
                // that the bar is gone.
                if (browser->showFind.get() || !bar) return;
                gtk_widget_destroy(GTK_WIDGET(bar->gobj()));
                bar = nullptr;
            });
        }
        bar = Gtk::make_managed<FindBar>(*browser);
        column->pack_start(*bar, Gtk::PACK_SHRINK);
        bar->show();
        settle();
        return *bar;
    }
    // Counts finished searches, whether or not they matched.
    int searches() const { return found + missed; }
    std::string searchedText() const {
        return webkit_find_controller_get_search_text(webkit_web_view_get_find_controller(tab->webView()));
    }
    bool lastSearchBackwards() const {
        return webkit_find_controller_get_options(webkit_web_view_get_find_controller(tab->webView())) &
               WEBKIT_FIND_OPTIONS_BACKWARDS;
    }

    Browser::TabPtr tab;
    Gtk::Box* column = nullptr;
    FindBar* bar = nullptr;
    int found = 0, missed = 0;
    sigc::connection closing_;
};

// Whether the page shows match highlights: yellow in a picture of it.
bool highlighted(WebKitWebView* view) {
    cairo_surface_t* picture = nullptr;
    bool done = false;
    // A lambda passed as a C callback cannot capture, so pointers to the two locals travel in this
    // struct. It has to outlive the snapshot call, which is why the function waits below before it
    // returns.
    struct Wait {
        cairo_surface_t** picture;
        bool* done;
    } wait{&picture, &done};
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 +[](GObject* source, GAsyncResult* result, gpointer data) {
                                     auto* w = static_cast<Wait*>(data);
                                     *w->picture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                                     *w->done = true;
                                 },
                                 &wait);
    // No picture in time, or a failed one, counts as not highlighted.
    if (!kv::test::waitUntil([&] { return done; }) || !picture) return false;
    cairo_surface_flush(picture);
    const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    bool yellow = false;
    for (int y = 0; y < h && !yellow; ++y)
        for (int x = 0; x < w && !yellow; ++x) {
            // Rows are stepped by the stride because they may be padded beyond the picture's
            // width.
            const auto pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
            // Red and green have to be high and blue low: 255, 255, 0 passes, while the white page
            // at 255, 255, 255 fails on blue.
            yellow = (pixel >> 16 & 255) > 200 && (pixel >> 8 & 255) > 200 && (pixel & 255) < 100;
        }
    cairo_surface_destroy(picture);
    return yellow;
}

TEST_F(FindBarTest, EditingSearchesThePageForward) {
    browser->findText.set("Wort");  // left from before
    auto& b = show();
    EXPECT_EQ(b.field().get_text(), "Wort");
    EXPECT_TRUE(b.field().is_focus());
    EXPECT_EQ(searches(), 0);  // the text it finds searches nothing

    // Emptying the field starts no search, so the three texts typed next account for exactly three
    // results.
    b.field().set_text("");
    for (const char* typed : {"W", "Wo", "Wor"}) b.field().set_text(typed);
    ASSERT_TRUE(kv::test::waitUntil([&] { return searches() == 3; }));
    EXPECT_EQ(found, 3);
    EXPECT_EQ(searchedText(), "Wor");
    EXPECT_FALSE(lastSearchBackwards());
    EXPECT_EQ(browser->findText.get(), "Wor");

    b.field().set_text("Nirgendwo");
    ASSERT_TRUE(kv::test::waitUntil([&] { return missed == 1; }));
}

TEST_F(FindBarTest, ReturnAndArrowsSearchAndClosingKeepsTheText) {
    auto& b = show();
    b.field().set_text("wort");  // case does not matter
    ASSERT_TRUE(kv::test::waitUntil([&] { return found == 1; }));

    b.field().activate();
    ASSERT_TRUE(kv::test::waitUntil([&] { return found == 2; }));
    EXPECT_FALSE(lastSearchBackwards());
    // The buttons come in the order of the widget tree, so the indices below depend on the bar's
    // layout.
    auto buttons = all<Gtk::Button>(b);
    ASSERT_EQ(buttons.size(), 3u);  // up, down, close
    buttons[0]->clicked();
    ASSERT_TRUE(kv::test::waitUntil([&] { return found == 3; }));
    EXPECT_TRUE(lastSearchBackwards());
    buttons[1]->clicked();
    ASSERT_TRUE(kv::test::waitUntil([&] { return found == 4; }));
    EXPECT_FALSE(lastSearchBackwards());

    // The bar was shown without setting the flag, so it is set here to give the close button
    // something to clear.
    browser->showFind.set(true);
    buttons[2]->clicked();
    // The observer has destroyed the bar by now; neither the field nor the buttons may be used
    // from here on.
    EXPECT_FALSE(browser->showFind.get());
    EXPECT_EQ(browser->findText.get(), "wort");
}

TEST_F(FindBarTest, EscapeClosesWhereverTheFocusIs) {
    show();
    browser->showFind.set(true);
    // Focus leaves the field for the page, so Escape has to be handled above both of them.
    gtk_widget_grab_focus(GTK_WIDGET(tab->webView()));
    sendKey(GDK_KEY_Escape);
    EXPECT_FALSE(browser->showFind.get());

    browser->showFind.set(true);
    browser->showPalette.set(true);  // the palette over it takes Escape for itself
    sendKey(GDK_KEY_Escape);
    EXPECT_TRUE(browser->showFind.get());
}

TEST_F(FindBarTest, ClosingTakesTheMatchHighlightsOffThePage) {
    auto other = addTab(std::nullopt, "Leer");
    struct Case {
        const char* how;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"the close button", [&] { all<Gtk::Button>(*bar)[2]->clicked(); }},
        {"Escape", [&] { sendKey(GDK_KEY_Escape); }},
        {"another tab", [&] { browser->select(other); }},
    };
    for (const auto& c : cases) {
        browser->select(tab);
        browser->showFind.set(true);
        auto& b = show();
        // The text survives closing, so from the second round on the new bar already holds "Wort".
        // Setting the same text again would change nothing and start no search; emptying it first
        // makes it a change.
        b.field().set_text("");
        b.field().set_text("Wort");
        ASSERT_TRUE(kv::test::waitUntil([&] { return highlighted(tab->webView()); })) << c.how;
        c.close();
        EXPECT_FALSE(browser->showFind.get()) << c.how;
        EXPECT_EQ(bar, nullptr) << c.how;
        // The bar goes at once, but the page repaints later, so the highlights are polled for.
        EXPECT_TRUE(kv::test::waitUntil([&] { return !highlighted(tab->webView()); })) << c.how;
    }
}

TEST_F(FindBarTest, EmptyTextSearchesNothing) {
    auto& b = show();
    b.field().set_text("Wort");
    ASSERT_TRUE(kv::test::waitUntil([&] { return found == 1; }));
    b.field().set_text("");
    b.field().activate();
    // A search that should not happen gives nothing to wait for, so the loop runs for a fixed time
    // before the count is compared.
    kv::test::pump(std::chrono::milliseconds(200));
    EXPECT_EQ(searches(), 1);
}

}  // namespace
