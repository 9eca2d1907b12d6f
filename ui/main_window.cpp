#include "ui/main_window.h"

#include "agents/agent_hub.h"
#include "core/browser.h"
#include "core/downloads.h"
#include "core/files.h"
#include "core/store.h"
#include "ui/menu_bar.h"
#include "ui/menu_model.h"
#include "ui/mouse_navigation.h"
#include "ui/root_view.h"
#include "ui/theme/style.h"

namespace kv {
namespace {

MainWindow* theWindow = nullptr;

// Whether the pressed key is one the browser keeps for itself; Shift does
// not matter.
bool keptByBrowser(const GdkEventKey* event) {
    struct Key {
        guint keyval;
        GdkModifierType modifiers;
    };
    static const std::vector<Key> kept = [] {
        std::vector<Key> keys;
        for (const auto& accelerator : MainMenu::browserKeys()) {
            Key key{};
            gtk_accelerator_parse(accelerator.c_str(), &key.keyval, &key.modifiers);
            keys.push_back(key);
        }
        return keys;
    }();
    const guint mask = gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK;
    const guint keyval = gdk_keyval_to_lower(event->keyval);
    for (const auto& key : kept)
        if (key.keyval == keyval && (key.modifiers & mask) == (event->state & mask)) return true;
    return false;
}

}  // namespace

WindowFrame WindowFrame::fromJson(const Json& j) {
    return WindowFrame{required<int>(j, "x"), required<int>(j, "y"), required<int>(j, "width"),
                       required<int>(j, "height")};
}

Json WindowFrame::toJson() const { return Json{{"x", x}, {"y", y}, {"width", width}, {"height", height}}; }

std::optional<WindowFrame> MainWindow::savedFrame() { return Files::load<WindowFrame>(frameFile, WindowFrame::fromJson); }

MainWindow* mainWindow() { return theWindow; }

MainWindow::MainWindow() {
    Style::install();
    get_style_context()->add_class("kalvorine-main");
    set_title("Kalvorine");
    set_size_request(minWidth, minHeight);
    // The menu bar of its own writes the keys in German; the application's
    // menu model stays for desktops that show menus themselves.
    set_show_menubar(false);
    column_.pack_start(*Gtk::make_managed<MenuBarView>(), Gtk::PACK_SHRINK);
    auto* root = Gtk::make_managed<RootView>(Browser::shared(), Store::shared(), AgentHub::shared(), Downloads::shared());
    column_.pack_start(*root, Gtk::PACK_EXPAND_WIDGET);
    add(column_);
    column_.show_all();
    mouseNavigation_ = std::make_unique<MouseNavigation>(*this);

    if (auto frame = savedFrame()) {
        resize(std::max(frame->width, minWidth), std::max(frame->height, minHeight));
        move(frame->x, frame->y);
    } else {
        set_default_size(defaultWidth, defaultHeight);
        set_position(Gtk::WIN_POS_CENTER);
    }
    theWindow = this;
}

MainWindow::~MainWindow() {
    if (saveTimer_) g_source_remove(saveTimer_);
    if (theWindow == this) theWindow = nullptr;
}

void MainWindow::presentToFront() {
    show();
    present();
}

bool MainWindow::on_delete_event(GdkEventAny*) {
    saveFrame();
    hide();
    return true;  // never really closed
}

bool MainWindow::on_configure_event(GdkEventConfigure* event) {
    // Write the frame shortly after moving or resizing has stopped.
    if (saveTimer_) g_source_remove(saveTimer_);
    saveTimer_ = g_timeout_add(1000, [](gpointer self) -> gboolean {
        auto* w = static_cast<MainWindow*>(self);
        w->saveTimer_ = 0;
        w->saveFrame();
        return G_SOURCE_REMOVE;
    }, this);
    return Gtk::ApplicationWindow::on_configure_event(event);
}

// GTK runs the menu's keys before the focused widget sees a key. As in every
// browser, the focused page gets it first instead (a web editor's own undo,
// copy or indent), and the menu's command runs only for a key the page leaves
// unhandled. The web view answers at once and hands an unhandled key back to
// the window later, which then finds no taker below and goes on to the menu.
bool MainWindow::on_key_press_event(GdkEventKey* event) {
    if (keptByBrowser(event)) return Gtk::ApplicationWindow::on_key_press_event(event);
    GtkWindow* window = GTK_WINDOW(gobj());
    if (gtk_window_propagate_key_event(window, event)) return true;
    if (gtk_window_activate_key(window, event)) return true;
    return gtk_bindings_activate_event(G_OBJECT(window), event);  // the window's own keys, last as before
}

void MainWindow::saveFrame() {
    if (!get_realized()) return;
    WindowFrame f;
    get_position(f.x, f.y);
    get_size(f.width, f.height);
    auto old = savedFrame();
    if (!old || !(*old == f)) Files::save(f.toJson(), frameFile);
}

}  // namespace kv
