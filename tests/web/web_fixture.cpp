/*
 * Builds a store and a browser over a temporary folder for each test and takes them down in
 * reverse order, since the browser was made from the store. The helpers load pages, run scripts
 * and feed input to views, which need a window from hostOffscreen before they can be clicked.
 */
#include "web_fixture.h"

#include "core/files.h"
#include "support/web_view_waits.h"

namespace kv::test {

void WebTest::SetUp() {
    // The normal profile's folder is fixed when it is first made: keep it in
    // the program's data folder, not in one test's folder.
    WebConfig::persistentContext();
    Files::overrideDirForTesting(dir_.path());
    store = std::make_unique<Store>();
    browser = std::make_unique<Browser>(*store);
    // The presenter is shared by all tabs, so it is cleared before and after each test and none
    // inherits another's.
    BrowserTab::dialogPresenter() = nullptr;
}

void WebTest::TearDown() {
    browser.reset();  // takes the views out of the windows
    for (auto* w : windows_) gtk_widget_destroy(w);
    windows_.clear();
    store.reset();
    BrowserTab::dialogPresenter() = nullptr;
}

// Without the qualifier the name would find this member again and call itself forever.
bool WebTest::waitForLoad(WebKitWebView* view) { return test::waitForLoad(view); }

std::optional<std::string> WebTest::eval(WebKitWebView* view, const std::string& script) {
    return test::evaluate(view, script);
}

bool WebTest::loadAndWait(BrowserTab& tab, const std::string& url) {
    tab.load(url);
    // The view is asked for only after load, because a blank tab has none until then.
    return waitForLoad(tab.webView());
}

void WebTest::hostOffscreen(WebKitWebView* view) {
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
    gtk_widget_set_size_request(GTK_WIDGET(view), 1024, 768);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    windows_.push_back(window);
    pump(std::chrono::milliseconds(50));
}

void WebTest::click(WebKitWebView* view, double x, double y, guint modifiers, guint button) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    for (auto type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* ev = gdk_event_new(type);
        // Freeing the event drops a reference to its window, so the event needs one of its own.
        ev->button.window = GDK_WINDOW(g_object_ref(window));
        ev->button.x = x;
        ev->button.y = y;
        ev->button.x_root = x;
        ev->button.y_root = y;
        ev->button.button = button;
        // GDK's state describes the moment before the event, so only the release carries the
        // button's mask: button 2 shifts the mask of button 1 by one.
        ev->button.state = modifiers | (type == GDK_BUTTON_RELEASE ? (GDK_BUTTON1_MASK << (button - 1)) : 0);
        ev->button.time = GDK_CURRENT_TIME;
        gdk_event_set_device(ev, pointer);
        gdk_event_set_source_device(ev, pointer);
        gtk_widget_event(GTK_WIDGET(view), ev);
        gdk_event_free(ev);
    }
}

std::string WebTest::fileURL(const std::string& name, const std::string& contents) {
    auto path = dir_.path() / "pages" / name;
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, contents);
    // Escapes the name as well: "Bericht Q3.pdf" ends in "Bericht%20Q3.pdf".
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
}

}  // namespace kv::test
