#include "ui/web_host.h"

#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

class WebHostTest : public WebTest {};

TEST_F(WebHostTest, ShowsTheSelectedTabsView) {
    server.serve("/a", "a");
    server.serve("/b", "b");
    auto* window = gtk_offscreen_window_new();
    auto* host = Gtk::manage(new WebHost(*browser));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host->gobj()));
    gtk_widget_show_all(window);
    auto child = [&]() -> GtkWidget* {
        GList* children = gtk_container_get_children(GTK_CONTAINER(host->gobj()));
        GtkWidget* first = children ? GTK_WIDGET(children->data) : nullptr;
        EXPECT_LE(g_list_length(children), 1u);
        g_list_free(children);
        return first;
    };

    auto a = browser->newTab(server.url("/a"), true, nullptr, false, nullptr);
    EXPECT_EQ(child(), GTK_WIDGET(a->webView()));
    auto blank = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    EXPECT_EQ(child(), nullptr);  // a blank tab shows no page
    EXPECT_EQ(blank->webView(), nullptr);

    // Sleeping takes a view out of whatever holds it.
    auto b = browser->newTab(server.url("/b"), false, nullptr, false, nullptr);
    hostOffscreen(b->webView());
    GtkWidget* elsewhere = gtk_widget_get_parent(GTK_WIDGET(b->webView()));
    b->sleep();
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(elsewhere)), nullptr);

    // A view hosted elsewhere while its tab was off screen comes back.
    b->ensureWebView(true);
    gtk_container_add(GTK_CONTAINER(elsewhere), GTK_WIDGET(b->webView()));
    browser->select(b);
    EXPECT_EQ(child(), GTK_WIDGET(b->webView()));
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(elsewhere)), nullptr);
    ASSERT_TRUE(waitForLoad(b->webView()));

    // The selected tab put to sleep by hand wakes again in the host.
    b->sleep();
    EXPECT_EQ(child(), GTK_WIDGET(b->webView()));
    ASSERT_NE(b->webView(), nullptr);
    // Typing an address into the blank tab shows its new page.
    browser->select(blank);
    browser->open(server.url("/a"), false);
    EXPECT_EQ(child(), GTK_WIDGET(blank->webView()));

    gtk_widget_destroy(window);  // the host hands the view back to its tab
    EXPECT_NE(blank->webView(), nullptr);
    ASSERT_TRUE(waitForLoad(blank->webView()));
}
