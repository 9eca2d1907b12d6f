// The one main window: created once, hidden instead of closed.
#pragma once

#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>

#include <memory>
#include <optional>

#include "base/json.h"

namespace kv {

class MouseNavigation;

struct WindowFrame {
    int x = 0, y = 0, width = 1360, height = 860;
    static WindowFrame fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const WindowFrame&) const = default;
};

class MainWindow : public Gtk::ApplicationWindow {
public:
    static constexpr int defaultWidth = 1360, defaultHeight = 860;
    static constexpr int minWidth = 820, minHeight = 520;
    static constexpr const char* frameFile = "hauptfenster.json";

    MainWindow();
    ~MainWindow() override;

    // Makes the window visible and brings it to the front.
    void presentToFront();
    // Writes the current frame (also done when it moves or resizes).
    void saveFrame();

    static std::optional<WindowFrame> savedFrame();

private:
    bool on_delete_event(GdkEventAny*) override;
    bool on_configure_event(GdkEventConfigure* event) override;
    bool on_key_press_event(GdkEventKey* event) override;

    guint saveTimer_ = 0;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
    std::unique_ptr<MouseNavigation> mouseNavigation_;
};

// The main window once it exists.
MainWindow* mainWindow();

}  // namespace kv
