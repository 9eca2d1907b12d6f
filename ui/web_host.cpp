#include "ui/web_host.h"

#include "core/browser.h"

namespace kv {

WebHost::WebHost(Browser& browser) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), browser_(browser) {
    set_name("web-host");
    set_hexpand(true);
    set_vexpand(true);
    connections_.push_back(browser_.selectedID.observe([this] { watchSelectedTab(); }));
    connections_.push_back(browser_.tabs.observe([this] { watchSelectedTab(); }));
    watchSelectedTab();
}

WebHost::~WebHost() {
    for (auto& c : connections_) c.disconnect();
    tabConnection_.disconnect();
    // The views belong to their tabs: hand them back before this box goes.
    for (auto* child : get_children()) remove(*child);
}

void WebHost::watchSelectedTab() {
    tabConnection_.disconnect();
    if (auto tab = browser_.selected()) tabConnection_ = tab->webViewChanged().connect([this] { update(); });
    update();
}

void WebHost::update() {
    auto tab = browser_.selected();
    GtkWidget* wanted = nullptr;
    if (tab && (tab->url.get() || tab->webView())) wanted = GTK_WIDGET(tab->ensureWebView(true));
    for (auto* child : get_children())
        if (child->gobj() != wanted) remove(*child);
    if (!wanted || gtk_widget_get_parent(wanted) == GTK_WIDGET(gobj())) return;
    g_object_ref(wanted);
    if (auto* parent = gtk_widget_get_parent(wanted)) gtk_container_remove(GTK_CONTAINER(parent), wanted);
    gtk_box_pack_start(GTK_BOX(gobj()), wanted, TRUE, TRUE, 0);
    g_object_unref(wanted);
    gtk_widget_show(wanted);
}

}  // namespace kv
