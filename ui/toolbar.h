// The bar over the page: back, forward, reload or stop, the address field,
// the login key's place, the bookmark star, downloads and the "Helfer"
// button that shows or hides the assistant panel. It keeps the address text
// in step with the selected tab and focuses the field on request.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

namespace kv {

class AddressField;
class AgentHub;
class Browser;
class BrowserTab;
class Downloads;
class Store;

class ToolbarView : public Gtk::Box {
public:
    static constexpr int height = 46;

    ToolbarView(Browser& browser, Store& store, AgentHub& hub, Downloads& downloads);
    ~ToolbarView() override;

    AddressField& addressField() { return *address_; }
    Gtk::Button& backButton() { return back_; }
    Gtk::Button& forwardButton() { return forward_; }
    Gtk::Button& reloadButton() { return reload_; }
    Gtk::Button& starButton() { return star_; }
    Gtk::Button& downloadsButton() { return downloads_; }
    Gtk::Button& helperButton() { return helper_; }
    bool activityDotShown() const { return dot_.get_visible(); }
    bool helperWorking() const { return working_; }
    std::string reloadSymbol() const { return reloadSymbol_; }
    std::string starSymbol() const { return starSymbol_; }
    bool downloadsOpen() const { return showDownloads_; }

private:
    void watchSelectedTab();
    void watchSessions();
    void render();
    // Whether the tab's address is bookmarked, asked when the address or
    // the bookmarks change, not at every render: it reads the address.
    void followBookmark();
    void renderHelperMark();
    void renderDownloads();
    void reloadOrStop();
    void toggleDownloads();

    Browser& browser_;
    Store& store_;
    AgentHub& hub_;
    Downloads& downloadList_;
    std::shared_ptr<BrowserTab> tab_;
    std::optional<std::string> lastURL_;
    bool watched_ = false;
    bool bookmarked_ = false;
    bool showDownloads_ = false;
    bool working_ = false;
    std::string reloadSymbol_, starSymbol_;

    Gtk::Button back_, forward_, reload_, star_, downloads_, helper_;
    Gtk::Image backIcon_, forwardIcon_, reloadIcon_, starIcon_, downloadsIcon_;
    static constexpr int dotSize = 7;
    Gtk::Overlay downloadsLayer_;
    Gtk::Box dot_;
    Gtk::Box loginSlot_;
    Gtk::Box helperRow_{Gtk::ORIENTATION_HORIZONTAL, 5};
    Gtk::Widget* helperMark_ = nullptr;
    AddressField* address_ = nullptr;
    std::unique_ptr<Gtk::Popover> popover_;

    std::vector<sigc::connection> connections_, tabConnections_, sessionConnections_;
};

}  // namespace kv
