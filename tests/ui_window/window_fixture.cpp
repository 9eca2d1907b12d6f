/*
 * Gives each window test its own models on a temporary folder and a real top-level window, and
 * plays user input into it. SetUp redirects the files before it builds the models; TearDown goes
 * the other way, from the window down to the store. In between, a test adds tabs and loads pages
 * into them, or hosts a widget and sends it keys and clicks as GDK events.
 */
#include "window_fixture.h"

#include <gtkmm/container.h>
#include <gtkmm/label.h>

#include "core/files.h"
#include "core/web_config.h"
#include "support/key_events.h"
#include "ui/theme/style.h"

namespace kv::test {

void WindowTest::SetUp() {
    Style::install();  // the window's style sheet, as the main window has it
    WebConfig::persistentContext();
    Files::overrideDirForTesting(dir_.path());
    store = std::make_unique<Store>();
    browser = std::make_unique<Browser>(*store);
    hub = std::make_unique<AgentHub>();
    window = std::make_unique<Gtk::Window>();
}

void WindowTest::TearDown() {
    window.reset();  // the views first: they watch the models
    // Done while browser and store still exist, since addTab() gives the tabs plain pointers to
    // both.
    for (const auto& tab : browser->tabs.get()) tab->sleep();
    browser.reset();
    hub.reset();
    // Last, because the browser was built on a reference to it.
    store.reset();
}

void WindowTest::host(Gtk::Widget& widget, int width, int height) {
    window->set_default_size(width, height);
    window->add(widget);
    window->show_all();
    // Mapping may come later than show_all(), and input can only be sent to a window that is
    // there.
    waitUntil([&] { return window->get_mapped(); });
    settle();
}

void WindowTest::settle() {
    // Three short rounds instead of one, so that work queued by one round, such as a new layout,
    // gets its turn in the next.
    for (int i = 0; i < 3; ++i) pump(std::chrono::milliseconds(20));
}

Browser::TabPtr WindowTest::addTab(std::optional<std::string> url, std::string title, bool isPrivate) {
    auto tab = BrowserTab::create(Uuid::random(), std::move(url), std::move(title), isPrivate);
    tab->browser = browser.get();
    tab->store = store.get();
    browser->tabs.modify([&](Browser::TabList& l) { l.push_back(tab); });
    return tab;
}

bool WindowTest::load(const Browser::TabPtr& tab, const std::string& path) { return loadURL(tab, server.url(path)); }

bool WindowTest::loadURL(const Browser::TabPtr& tab, const std::string& url) {
    auto* view = tab->ensureWebView(false);
    bool finished = false;
    // Connected before the load starts, so the finish can't be missed. The flag's address travels
    // as the handler's user data.
    auto id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, bool* done) {
                                   if (e == WEBKIT_LOAD_FINISHED) *done = true;
                               }),
                               &finished);
    tab->load(url);
    bool ok = waitUntil([&] { return finished; });
    // The flag lives on this stack frame: the handler has to go even after a timeout, or a later
    // load would write to a dead variable.
    g_signal_handler_disconnect(view, id);
    return ok;
}

void WindowTest::sendKey(guint keyval, GdkModifierType modifiers) {
    // Needs host() first: an unrealized window has no GdkWindow.
    pressKey(window->get_window()->gobj(), keyval, modifiers);
}

void WindowTest::click(Gtk::Widget& widget, guint button) {
    // The event goes to the widget's own window: its drawing window, or the
    // input-only window of a widget that draws on its parent's.
    GdkWindow* target = widget.get_window()->gobj();
    Gtk::Allocation a = widget.get_allocation();
    double x = a.get_x() + a.get_width() / 2.0, y = a.get_y() + a.get_height() / 2.0;
    // An allocation counts from the parent's window. For a widget of 80 × 20 at (100, 40) the
    // middle is (140, 50) there, but (40, 10) in a window of its own.
    if (widget.get_has_window()) {
        x -= a.get_x(), y -= a.get_y();
    } else {
        GList* children = gdk_window_get_children(target);
        for (GList* l = children; l; l = l->next) {
            gpointer owner = nullptr;
            gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
            // GTK stores the owning widget as a GdkWindow's user data, which tells this widget's
            // input window from those of its siblings.
            if (owner == widget.gobj() && gdk_window_is_input_only(GDK_WINDOW(l->data))) {
                target = GDK_WINDOW(l->data);
                x = a.get_width() / 2.0, y = a.get_height() / 2.0;
            }
        }
        // Frees the list alone; the windows in it still belong to their parent.
        g_list_free(children);
    }
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* e = gdk_event_new(type);
        // gdk_event_free() drops a reference to the window, so the event needs one of its own.
        e->button.window = GDK_WINDOW(g_object_ref(target));
        e->button.x = x;
        e->button.y = y;
        e->button.button = button;
        e->button.time = GDK_CURRENT_TIME;
        gdk_event_set_device(e, gdk_seat_get_pointer(seat));
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
    settle();
}

namespace {

// Parents go in before their children, which gives the tree order that all() and labels() promise.
void collect(Gtk::Widget& widget, std::vector<Gtk::Widget*>& out) {
    out.push_back(&widget);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (auto* child : container->get_children()) collect(*child, out);
}

}  // namespace

std::vector<Gtk::Widget*> WindowTest::descendants(Gtk::Widget& root) {
    std::vector<Gtk::Widget*> out;
    collect(root, out);
    return out;
}

std::vector<std::string> WindowTest::labels(Gtk::Widget& root) {
    std::vector<std::string> out;
    for (auto* w : all<Gtk::Label>(root))
        if (w->is_visible()) out.push_back(w->get_text());
    return out;
}

std::string WindowTest::tooltip(Gtk::Widget& widget) { return widget.get_tooltip_text(); }

}  // namespace kv::test
