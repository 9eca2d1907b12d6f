// The assistant panel: the helper chips, a new conversation, the
// conversation menu, the title line and model badge over the transcript (or
// the empty view) and the composer. It always shows the hub's panel
// conversation and follows it at once.
#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>

#include <memory>
#include <vector>

#include <sigc++/connection.h>

#include "ui/assistant/side_scroller.h"
#include "ui/theme/theme.h"

namespace kv {

class AgentHub;
class Browser;
class ChatSession;
class Composer;
class MessageList;
class Store;

class AIPanel : public Gtk::Box {
public:
    static constexpr std::size_t menuLimit = 25;

    AIPanel(Browser& browser, Store& store, AgentHub& hub);
    ~AIPanel() override;

    Composer& composer() { return *composer_; }
    // The transcript while the conversation has entries, else null.
    MessageList* transcript() { return transcript_; }
    const std::shared_ptr<ChatSession>& session() const { return session_; }

    // For tests: the header's parts, the conversation menu's button and the
    // menu as it last opened (null before).
    Gtk::Box& chips() { return chips_; }
    // The row of chips as it is drawn, and how far it is scrolled.
    Gtk::Widget& chipRow() { return chipRow_; }
    Glib::RefPtr<Gtk::Adjustment> chipOffset() { return chipRow_.offset(); }
    Gtk::Button& newChatButton() { return newChat_; }
    Gtk::Button& menuButton() { return menuButton_; }
    Gtk::Menu* conversationMenu() { return menu_.get(); }
    Gtk::Label& titleLine() { return title_; }
    Gtk::Label& modelBadge() { return badge_; }
    Glib::RefPtr<Gio::SimpleActionGroup> actions() { return actions_; }

private:
    void render();
    void renderChips();
    void renderContent();
    void renderTitle();
    // Builds the menu from the hub's list as it is now and opens it.
    void openMenu(const GdkEvent* trigger);

    Browser& browser_;
    Store& store_;
    AgentHub& hub_;
    std::shared_ptr<ChatSession> session_;
    bool rendering_ = false, again_ = false;

    Gtk::Box header_{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Box row1_{Gtk::ORIENTATION_HORIZONTAL, 6}, row2_{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Box chips_{Gtk::ORIENTATION_HORIZONTAL, 4};
    SideScroller chipRow_{chips_, Theme::sarvel};
    Gtk::Button newChat_;
    Gtk::Button menuButton_;
    std::unique_ptr<Gtk::Menu> menu_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Gtk::Label title_, badge_;
    Gtk::Box content_;
    Gtk::Widget* empty_ = nullptr;
    MessageList* transcript_ = nullptr;
    Composer* composer_ = nullptr;

    std::vector<sigc::connection> connections_, sessionConnections_;
};

}  // namespace kv
