#include "ui/main_window.h"

#include "agents/agent_hub.h"
#include "core/browser.h"
#include "core/downloads.h"
#include "core/files.h"
#include "core/store.h"
#include "ui/menu_bar.h"
#include "ui/mouse_navigation.h"
#include "ui/root_view.h"
#include "ui/theme/style.h"

namespace kv {
namespace {

MainWindow* theWindow = nullptr;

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

void MainWindow::saveFrame() {
    if (!get_realized()) return;
    WindowFrame f;
    get_position(f.x, f.y);
    get_size(f.width, f.height);
    auto old = savedFrame();
    if (!old || !(*old == f)) Files::save(f.toJson(), frameFile);
}

}  // namespace kv
