// The address field of the toolbar. Not being edited, it shows the page's
// address in short (the host bright, the path faint) behind a badge for
// private and unencrypted pages; being edited, the full address, and Return
// opens what was typed.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/toolbar_state.h"

namespace kv {

class Browser;
class BrowserTab;

class AddressField : public Gtk::EventBox {
public:
    explicit AddressField(Browser& browser);

    // The selected tab as the toolbar last saw it (none: no tab).
    void setTab(std::shared_ptr<BrowserTab> tab);
    // Shows the tab's address, private flag and page state.
    void render();

    std::string text() const { return entry_.get_text(); }
    // Holds the text, or as much of a long one as a view shows; submitted
    // unchanged, such a shortened text opens the whole one.
    void setText(const std::string& text);
    bool focused() const { return focused_; }
    void focus();

    Gtk::Entry& entry() { return entry_; }
    Gtk::Image& badge() { return badge_; }
    // The short address while it is shown, else "".
    std::string displayText() const;
    bool displayShown() const { return display_.get_visible(); }

private:
    void submit();
    void setFocused(bool focused);

    Browser& browser_;
    std::shared_ptr<BrowserTab> tab_;
    bool focused_ = false;
    std::string whole_, shortened_;  // the text last set, and what the field then held of it
    // What the badge and the short address were last worked out for.
    struct Shown {
        bool tab = false;
        std::optional<std::string> url;
        bool isPrivate = false, errorPage = false;
        ToolbarState::Badge badge = ToolbarState::Badge::none;
        std::string markup;
    };
    std::optional<Shown> shown_;
    Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 7};
    Gtk::Image badge_;
    Gtk::Overlay layer_;
    Gtk::Entry entry_;
    Gtk::Label display_;
};

}  // namespace kv
