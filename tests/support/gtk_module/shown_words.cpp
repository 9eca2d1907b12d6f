// A GTK module for the whole-program tests, loaded into the program through
// GTK_MODULES. It reads the words of every menu and dialog the program shows,
// as a screen reader would, and appends them to the file that KV_SHOWN_WORDS
// names, one line each:
//   "Menü\t<item>\t<item>…"   when a menu opens; "–" stands for a separator,
//                             and an item's labels are joined by a space;
//   "Menü zu"                 when it closes;
//   "Fenster\t<title>\t<label>…" when a dialog is shown;
//   "Fenster zu"              when it is hidden;
//   "Hinweis\t<label>…"       when an alert inside a window is shown (a
//                             box whose accessible role is alert);
//   "Hinweis zu"              when it is hidden.
// It changes nothing in the program.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

void write(const std::string& line) {
    const char* path = g_getenv("KV_SHOWN_WORDS");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

// The texts of the visible labels below the widget, in tree order.
void collectLabels(GtkWidget* widget, std::string& out, const char* separator) {
    if (!gtk_widget_get_visible(widget)) return;
    if (GTK_IS_LABEL(widget)) {
        const char* text = gtk_label_get_text(GTK_LABEL(widget));
        if (text && *text) out += (out.empty() ? "" : separator) + std::string(text);
        return;
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l; l = l->next) collectLabels(GTK_WIDGET(l->data), out, separator);
    g_list_free(children);
}

std::string menuLine(GtkWidget* menu) {
    std::string line = "Menü";
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* l = items; l; l = l->next) {
        GtkWidget* item = GTK_WIDGET(l->data);
        if (!gtk_widget_get_visible(item)) continue;
        std::string words;
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) words = "–";
        else collectLabels(item, words, " ");
        line += "\t" + words;
    }
    g_list_free(items);
    return line;
}

std::string dialogLine(GtkWidget* dialog) {
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    std::string labels;
    collectLabels(dialog, labels, "\t");
    return "Fenster\t" + std::string(title ? title : "") + (labels.empty() ? "" : "\t" + labels);
}

// Only boxes are asked their role: asking makes the accessible object, which
// for a web view would wake the engine's accessibility in its page.
bool isAlertInWindow(GtkWidget* widget) {
    return GTK_IS_BOX(widget) && !gtk_widget_is_toplevel(widget) &&
           atk_object_get_role(gtk_widget_get_accessible(widget)) == ATK_ROLE_ALERT;
}

std::string alertLine(GtkWidget* alert) {
    std::string labels;
    collectLabels(alert, labels, "\t");
    return "Hinweis" + (labels.empty() ? "" : "\t" + labels);
}

gboolean mapped(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    GtkWidget* widget = GTK_WIDGET(g_value_get_object(&params[0]));
    if (GTK_IS_MENU(widget)) write(menuLine(widget));
    else if (GTK_IS_DIALOG(widget)) write(dialogLine(widget));
    else if (isAlertInWindow(widget)) write(alertLine(widget));
    return TRUE;  // stays for every later emission
}

gboolean unmapped(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    GtkWidget* widget = GTK_WIDGET(g_value_get_object(&params[0]));
    if (GTK_IS_MENU(widget)) write("Menü zu");
    else if (GTK_IS_DIALOG(widget)) write("Fenster zu");
    else if (isAlertInWindow(widget)) write("Hinweis zu");
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
    g_type_class_ref(GTK_TYPE_WIDGET);  // its signals exist once the class does; kept for the process
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, mapped, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, unmapped, nullptr, nullptr);
}
