/*
 * Gives each view test fresh models on a data folder of its own, a window to put widgets in and
 * ways to look through them. SetUp() points Files at that folder before it creates the store, and
 * the browser is built on that store. host() shows a widget and lets the main loop run through
 * settle(). The lookups at the end share one tree walk and differ in what they pick out.
 */
#include "ui_fixture.h"

#include <gtkmm/label.h>

#include "core/files.h"
#include "support/web_view_waits.h"
#include "core/web_config.h"

namespace kv::test {

void UiTest::SetUp() {
    WebConfig::persistentContext();
    Files::overrideDirForTesting(dir_.path());
    store = std::make_unique<Store>();
    browser = std::make_unique<Browser>(*store);
    hub = std::make_unique<AgentHub>();
    window = std::make_unique<Gtk::OffscreenWindow>();
}

void UiTest::TearDown() {
    window.reset();  // the views first: they watch the models
    browser.reset();
    hub.reset();
    store.reset();
}

void UiTest::host(Gtk::Widget& widget, int width, int height) {
    window->set_size_request(width, height);
    window->add(widget);
    window->show_all();
    settle();
}

void UiTest::settle() {
    // A fixed wait of three rounds of 20 ms, not a check that a result has arrived.
    for (int i = 0; i < 3; ++i) pump(std::chrono::milliseconds(20));
}

bool UiTest::waitForLoad(WebKitWebView* view) { return test::waitForLoad(view); }

std::optional<std::string> UiTest::eval(WebKitWebView* view, const std::string& script) {
    return test::evaluate(view, script);
}

namespace {

// Visits a widget before its children, which gives the lookups their tree order. The visitor
// cannot end the walk early. GTK leaves the list to the caller to free, but not the widgets in it.
template <class F>
void walk(GtkWidget* widget, F&& visit) {
    visit(widget);
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l; l = l->next) walk(GTK_WIDGET(l->data), visit);
    g_list_free(children);
}

}  // namespace

Gtk::Widget* UiTest::findByName(Gtk::Widget& root, const std::string& name) {
    GtkWidget* found = nullptr;
    walk(root.gobj(), [&](GtkWidget* w) {
        // The walk goes on after a match, so testing found keeps the first one.
        if (!found && gtk_widget_get_name(w) == name) found = w;
    });
    return found ? Glib::wrap(found) : nullptr;
}

Gtk::Widget* UiTest::findByClass(Gtk::Widget& root, const std::string& cssClass) {
    GtkWidget* found = nullptr;
    walk(root.gobj(), [&](GtkWidget* w) {
        if (!found && gtk_style_context_has_class(gtk_widget_get_style_context(w), cssClass.c_str())) found = w;
    });
    return found ? Glib::wrap(found) : nullptr;
}

std::vector<std::string> UiTest::tooltips(Gtk::Widget& root) {
    std::vector<std::string> out;
    walk(root.gobj(), [&](GtkWidget* w) {
        // GTK counts a widget as visible only if its parents are too, so everything below a hidden
        // container drops out.
        if (!gtk_widget_is_visible(w)) return;
        if (gchar* t = gtk_widget_get_tooltip_text(w)) {
            out.emplace_back(t);
            g_free(t);
        }
    });
    return out;
}

std::vector<std::string> UiTest::labels(Gtk::Widget& root) {
    std::vector<std::string> out;
    walk(root.gobj(), [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w) && gtk_widget_is_visible(w)) out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
    });
    return out;
}

}  // namespace kv::test
