// The page area under the toolbar: the selected tab's start page or its web
// view with the helper overlays, the load-progress line, and the places of
// the find bar, the save-password banner, the notice of a refused tab and
// the page's dialogs.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include <memory>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "ui/progress_line.h"

namespace kv {

class AgentGlow;
class AgentHub;
class Browser;
class BrowserTab;
class WebHost;

class ContentArea : public Gtk::Overlay {
public:
    ContentArea(Browser& browser, AgentHub& hub);
    ~ContentArea() override;

    // "nothing" (no tab selected), "start" or "page".
    std::string shown() const;
    WebHost& webHost() { return *host_; }
    AgentGlow& glow() { return *glow_; }
    ProgressLine& progressLine() { return progress_; }
    bool progressShown() const { return progress_.get_visible(); }

private:
    void watchSelectedTab();
    void update();
    void updateProgress();
    void updateFindBar();
    void updateBanner();
    void showRefusal();
    static void fill(Gtk::Box& holder, Gtk::Widget* content);

    Browser& browser_;
    AgentHub& hub_;
    Gtk::Stack stack_;
    Gtk::Box nothing_, startHolder_;
    Gtk::Overlay pageLayer_;
    WebHost* host_ = nullptr;
    std::unique_ptr<AgentGlow> glow_;
    ProgressLine progress_;
    Gtk::Box findHolder_, bannerHolder_, noticeHolder_;
    std::shared_ptr<BrowserTab> tab_;
    std::vector<sigc::connection> connections_, tabConnections_;
    sigc::connection progressConnection_;
};

}  // namespace kv
