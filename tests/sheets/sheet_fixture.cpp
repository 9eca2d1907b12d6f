#include "sheet_fixture.h"

#include <gtkmm/messagedialog.h>

#include "support/key_events.h"

#include <gtkmm/label.h>

#include "core/files.h"
#include "platform/secret_store.h"

namespace kv::test {
namespace {

template <class F>
void walk(GtkWidget* widget, F&& visit) {
    if (!gtk_widget_get_visible(widget)) return;
    visit(widget);
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l; l = l->next) walk(GTK_WIDGET(l->data), visit);
    g_list_free(children);
}

// The text a button shows: its own label, else the labels inside it.
std::string buttonText(GtkWidget* b) {
    if (const char* l = gtk_button_get_label(GTK_BUTTON(b))) return l;
    std::string text;
    walk(b, [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w)) text += gtk_label_get_text(GTK_LABEL(w));
    });
    return text;
}

}  // namespace

void SheetTest::SetUp() {
    Files::overrideDirForTesting(dir_.path());
    store = std::make_unique<Store>();
    browser = std::make_unique<Browser>(*store);
    hub = std::make_unique<AgentHub>();
    passwords = std::make_unique<Passwords>(SecretStore::shared(), owner);
    downloads = std::make_unique<Downloads>(dir_.path());
    window = std::make_unique<Gtk::OffscreenWindow>();
}

void SheetTest::TearDown() {
    window.reset();  // the views first: they watch the models
    downloads.reset();
    passwords.reset();
    browser.reset();
    hub.reset();
    store.reset();
}

void SheetTest::show(Gtk::Widget& view) {
    window->add(view);
    window->show_all();
    settle();
}

void SheetTest::settle() {
    for (int i = 0; i < 3; ++i) pump(std::chrono::milliseconds(20));
}

Gtk::Button* SheetTest::button(Gtk::Widget& root, const std::string& text) {
    GtkWidget* found = nullptr;
    walk(root.gobj(), [&](GtkWidget* w) {
        if (!found && GTK_IS_BUTTON(w) && buttonText(w) == text) found = w;
    });
    return found ? dynamic_cast<Gtk::Button*>(Glib::wrap(found)) : nullptr;
}

std::vector<std::string> SheetTest::labels(Gtk::Widget& root) {
    std::vector<std::string> out;
    walk(root.gobj(), [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w)) out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
    });
    return out;
}

bool SheetTest::showsLabel(Gtk::Widget& root, const std::string& text) {
    auto all = labels(root);
    return std::find(all.begin(), all.end(), text) != all.end();
}

Gtk::Window* SheetTest::question() {
    Gtk::Window* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next)
        if (gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
            std::string(gtk_widget_get_name(GTK_WIDGET(l->data))) == "deletion-question")
            found = Glib::wrap(GTK_WINDOW(l->data));
    g_list_free(tops);
    return found;
}

std::vector<std::string> SheetTest::questionTexts() {
    auto* dialog = dynamic_cast<Gtk::MessageDialog*>(question());
    if (!dialog) return {};
    return {dialog->property_text().get_value(), dialog->property_secondary_text().get_value()};
}

void SheetTest::answerWithKey(guint keyval) {
    if (auto* dialog = question()) pressKey(dialog->get_window()->gobj(), keyval);
    settle();
}

void SheetTest::answerWith(const std::string& buttonLabel) {
    if (auto* dialog = question())
        if (auto* b = button(*dialog, buttonLabel)) b->clicked();
    settle();
}

}  // namespace kv::test
