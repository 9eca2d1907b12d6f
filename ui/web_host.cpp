#include "ui/web_host.h"

#include "core/browser.h"

namespace kv {
namespace {

// Takes every child but one out, through GTK itself: gtkmm's remove keeps a
// reference to a child it did not make, and a view held so outlives its tab
// with its shared memory and its file handles.
void removeChildren(GtkWidget* container, GtkWidget* except) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* l = children; l; l = l->next)
        if (l->data != except) gtk_container_remove(GTK_CONTAINER(container), GTK_WIDGET(l->data));
    g_list_free(children);
}

}  // namespace

WebHost::WebHost(Browser& browser) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), browser_(browser) {
    set_name("web-host");
    set_hexpand(true);
    set_vexpand(true);
    // Destroying a container destroys its children; the views belong to
    // their tabs, so hand them back first (handlers run before that).
    g_signal_connect(gobj(), "destroy", G_CALLBACK(+[](GtkWidget* self, gpointer) { removeChildren(self, nullptr); }),
                     nullptr);
    connections_.push_back(browser_.selectedID.observe([this] { watchSelectedTab(); }));
    connections_.push_back(browser_.tabs.observe([this] { watchSelectedTab(); }));
    watchSelectedTab();
}

WebHost::~WebHost() {
    for (auto& c : connections_) c.disconnect();
    tabConnection_.disconnect();
    urlConnection_.disconnect();
}

void WebHost::watchSelectedTab() {
    tabConnection_.disconnect();
    urlConnection_.disconnect();
    if (auto tab = browser_.selected()) {
        tabConnection_ = tab->webViewChanged().connect([this] { update(); });
        // A blank tab's view is made before its first address is set.
        urlConnection_ = tab->url.observe([this] { update(); });
    }
    update();
}

bool WebHost::showsPage(const BrowserTab& tab) {
    if (tab.url.get()) return true;
    auto* view = tab.webView();
    return view && webkit_web_view_get_uri(view);
}

void WebHost::on_map() {
    Gtk::Box::on_map();
    update();
}

void WebHost::update() {
    auto tab = browser_.selected();
    GtkWidget* wanted = nullptr;
    if (tab && showsPage(*tab)) wanted = GTK_WIDGET(tab->ensureWebView(true));
    removeChildren(GTK_WIDGET(gobj()), wanted);
    if (!wanted || !get_mapped() || gtk_widget_get_parent(wanted) == GTK_WIDGET(gobj())) return;
    g_object_ref(wanted);
    if (auto* parent = gtk_widget_get_parent(wanted)) gtk_container_remove(GTK_CONTAINER(parent), wanted);
    gtk_box_pack_start(GTK_BOX(gobj()), wanted, TRUE, TRUE, 0);
    g_object_unref(wanted);
    gtk_widget_show(wanted);
    // Laid out at once, not at the window's next frame: a tool may hand the
    // view input right after this.
    if (get_allocated_width() > 1 && get_allocated_height() > 1) gtk_container_check_resize(GTK_CONTAINER(gobj()));
}

}  // namespace kv
