/*
 * Builds the toolbar and keeps it in step with the browser, the store, the helper sessions and the
 * downloads. Observers on those objects call small update methods: watchSelectedTab() moves the
 * observers of single tabs to the newly selected one, and render() turns that tab's state into
 * button states and symbols through ToolbarState. Clicks act on the tab or the store and leave the
 * display to the observers. Connections are kept in three lists by lifetime: the whole view, the
 * selected tab, and the current set of sessions.
 */
#include "ui/toolbar.h"

#include <gtkmm/label.h>

#include "agents/agent_hub.h"
#include "core/browser.h"
#include "core/downloads.h"
#include "core/store.h"
#include "ui/address_field.h"
#include "ui/key_texts.h"
#include "ui/slot_views.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"
#include "ui/theme/theme.h"
#include "ui/toolbar_state.h"

namespace kv {

// Works in three stages: build and pack the widgets, connect the observers, then fill everything
// in once. The address field has to exist before the last two, since render() and the observers
// use it without a check.
ToolbarView::ToolbarView(Browser& browser, Store& store, AgentHub& hub, Downloads& downloads)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), browser_(browser), store_(store), hub_(hub), downloadList_(downloads) {
    set_name("toolbar");
    get_style_context()->add_class("toolbar");
    set_size_request(-1, height);

    // The buttons and icons passed in are members of the toolbar, not managed widgets, so the
    // containers do not delete them.
    auto iconButton = [](Gtk::Button& b, Gtk::Image& icon, const char* symbol, const char* tooltip) {
        Symbols::set(icon, symbol, 16);
        b.add(icon);
        Style::hoverButton(b, 6);
        b.set_tooltip_text(tooltip);
        b.set_valign(Gtk::ALIGN_CENTER);
    };
    iconButton(back_, backIcon_, "chevron.left", KeyTexts::back);
    iconButton(forward_, forwardIcon_, "chevron.right", KeyTexts::forward);
    iconButton(reload_, reloadIcon_, "arrow.clockwise", KeyTexts::reload);
    // A page that asks before it is left gets its question first.
    back_.signal_clicked().connect([this] {
        if (tab_ && tab_->webView() && tab_->canGoBack.get()) tab_->leaveAsking(Leaving::back);
    });
    forward_.signal_clicked().connect([this] {
        if (tab_ && tab_->webView() && tab_->canGoForward.get()) tab_->leaveAsking(Leaving::forward);
    });
    reload_.signal_clicked().connect([this] { reloadOrStop(); });
    for (auto* b : {&back_, &forward_, &reload_}) pack_start(*b, Gtk::PACK_SHRINK);

    address_ = Gtk::make_managed<AddressField>(browser_);
    pack_start(*address_, Gtk::PACK_EXPAND_WIDGET);
    pack_start(loginSlot_, Gtk::PACK_SHRINK);
    // Keeps show_all_children() below from revealing the slot; only watchSelectedTab() decides
    // whether it shows. The activity dot is kept back the same way for renderDownloads().
    loginSlot_.set_no_show_all(true);

    iconButton(star_, starIcon_, "star", KeyTexts::bookmark);
    star_.signal_clicked().connect([this] {
        if (tab_ && tab_->url.get()) store_.toggleBookmark(tab_->url.get(), tab_->title.get());
    });
    pack_start(star_, Gtk::PACK_SHRINK);

    // Downloads: the symbol with a dot while a download runs.
    Symbols::set(downloadsIcon_, "arrow.down.circle", 16);
    downloadsLayer_.add(downloadsIcon_);
    dot_.get_style_context()->add_class("activity-dot");
    dot_.set_size_request(dotSize, dotSize);
    dot_.set_no_show_all(true);
    downloadsLayer_.add_overlay(dot_);
    // At the symbol's top-trailing corner, 3 px further right and 2 px higher:
    // beyond the symbol, over the button's inset.
    downloadsLayer_.signal_get_child_position().connect(
        [this](Gtk::Widget* child, Gdk::Rectangle& place) {
            if (child != &dot_) return false;
            // Relative to the layer: with a layer 16 px wide, x is 16 - 7 + 3 = 12, so the dot
            // spans 12 to 19 and sticks out 3 px on the right.
            place = Gdk::Rectangle(downloadsLayer_.get_allocated_width() - dotSize + 3, -2, dotSize, dotSize);
            return true;
        },
        false);
    // The layer draws only inside its clip, which GTK keeps to its own box.
    downloadsLayer_.signal_size_allocate().connect([this](Gtk::Allocation& box) {
        if (!dot_.get_visible()) return;
        GdkRectangle clip = *box.gobj();
        // The same place as above, but the clip is in the coordinates of the allocation, so the
        // box's own origin is added.
        GdkRectangle dot{box.get_x() + box.get_width() - dotSize + 3, box.get_y() - 2, dotSize, dotSize};
        gdk_rectangle_union(&clip, &dot, &clip);
        gtk_widget_set_clip(GTK_WIDGET(downloadsLayer_.gobj()), &clip);
    });
    downloads_.add(downloadsLayer_);
    Style::hoverButton(downloads_, 6);
    downloads_.set_tooltip_text("Downloads");
    downloads_.set_valign(Gtk::ALIGN_CENTER);
    downloads_.signal_clicked().connect([this] { toggleDownloads(); });
    pack_start(downloads_, Gtk::PACK_SHRINK);

    // "Helfer": the working mark and the word.
    helperRow_.set_margin_start(4);
    helperRow_.set_margin_end(4);
    auto* word = Gtk::make_managed<Gtk::Label>("Helfer");
    word->get_style_context()->add_class("helper-label");
    // Packed from the end so that the mark, which renderHelperMark() replaces and packs from the
    // start, stays in front of the word.
    helperRow_.pack_end(*word, Gtk::PACK_SHRINK);
    helper_.add(helperRow_);
    Style::hoverButton(helper_, 6);
    helper_.set_tooltip_text(KeyTexts::helperPanel);
    helper_.set_valign(Gtk::ALIGN_CENTER);
    // Only the setting is flipped here; the button keeps no state of its own about the panel.
    helper_.signal_clicked().connect([this] { store_.settings.modify([](Settings& s) { s.showAIPanel = !s.showAIPanel; }); });
    pack_start(helper_, Gtk::PACK_SHRINK);
    show_all_children();

    connections_.push_back(browser_.selectedID.observe([this] {
        // Must come first: it sets tab_, from which the next line takes the address.
        watchSelectedTab();
        address_->setText(ToolbarState::addressText(tab_ ? tab_->url.get() : std::nullopt));  // also while editing
    }));
    connections_.push_back(browser_.tabs.observe([this] { watchSelectedTab(); }));
    connections_.push_back(browser_.focusAddressBar.observe([this] { address_->focus(); }));
    connections_.push_back(store_.bookmarks.observe([this] {
        // Refreshes bookmarked_, which render() only reads.
        followBookmark();
        render();
    }));
    connections_.push_back(downloadList_.items.observe([this] { renderDownloads(); }));
    connections_.push_back(hub_.sessions.observe([this] { watchSessions(); }));
    watchSelectedTab();
    address_->setText(ToolbarState::addressText(tab_ ? tab_->url.get() : std::nullopt));
    watchSessions();
    renderDownloads();
}

// The callbacks capture this, and the observed objects are not owned by the view, so every
// connection is cut before the members go.
ToolbarView::~ToolbarView() {
    for (auto* list : {&connections_, &tabConnections_, &sessionConnections_})
        for (auto& c : *list) c.disconnect();
}

void ToolbarView::watchSelectedTab() {
    auto tab = browser_.selected();
    // With the same tab still selected, its observers stay and a redraw is enough. watched_ lets
    // the very first call through even when no tab is selected and both pointers are null.
    if (tab == tab_ && watched_) {
        render();
        return;
    }
    watched_ = true;
    // The old tab's observers have to go before tab_ changes, because they read tab_ and would
    // report on the wrong tab.
    for (auto& c : tabConnections_) c.disconnect();
    tabConnections_.clear();
    tab_ = tab;
    lastURL_ = tab_ ? tab_->url.get() : std::nullopt;
    followBookmark();
    if (tab_) {
        auto redraw = [this] { render(); };
        for (auto* flag : {&tab_->canGoBack, &tab_->canGoForward, &tab_->isLoading, &tab_->showsErrorPage})
            tabConnections_.push_back(flag->observe(redraw));
        tabConnections_.push_back(tab_->url.observe([this] {
            // A navigation replaces the text unless the user is typing.
            if (tab_->url.get() != lastURL_ && !address_->focused())
                address_->setText(ToolbarState::addressText(tab_->url.get()));
            // Recorded even while the user types, so a later notification with the same address
            // does not overwrite the text.
            lastURL_ = tab_->url.get();
            followBookmark();
            render();
        }));
    }
    address_->setTab(tab_);
    // The login key of the page's site.
    for (auto* child : loginSlot_.get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
    loginSlot_.hide();
    if (tab_)
        if (auto* key = SlotViews::loginMenu(tab_)) {
            loginSlot_.pack_start(*key, Gtk::PACK_SHRINK);
            // The key shows and hides itself with the site's logins.
            auto follow = [this, key] { loginSlot_.set_visible(key->get_visible()); };
            key->property_visible().signal_changed().connect(follow);
            follow();
        }
    render();
}

void ToolbarView::render() {
    std::optional<ToolbarState::Tab> state;
    if (tab_)
        state = ToolbarState::Tab{tab_->canGoBack.get(), tab_->canGoForward.get(), tab_->isLoading.get(),
                                  tab_->isPrivate, tab_->url.get(), bookmarked_};
    const auto b = ToolbarState::buttons(state);
    back_.set_sensitive(b.back);
    forward_.set_sensitive(b.forward);
    star_.set_sensitive(b.star);
    // The image is touched only when the symbol changes. Both remembered names start empty, so the
    // first render sets them.
    if (b.reloadSymbol != reloadSymbol_) Symbols::set(reloadIcon_, b.reloadSymbol, 16);
    reloadSymbol_ = b.reloadSymbol;
    if (b.starSymbol != starSymbol_) Symbols::set(starIcon_, b.starSymbol, 16);
    starSymbol_ = b.starSymbol;
    auto starStyle = star_.get_style_context();
    if (b.starSymbol == "star.fill") starStyle->add_class("star-on");
    else starStyle->remove_class("star-on");
    address_->render();
}

void ToolbarView::followBookmark() { bookmarked_ = tab_ && store_.isBookmarked(tab_->url.get()); }

void ToolbarView::watchSessions() {
    // Sessions may have come or gone, so all are observed anew; keeping the old connections would
    // call back twice for a session that stayed.
    for (auto& c : sessionConnections_) c.disconnect();
    sessionConnections_.clear();
    for (const auto& s : hub_.sessions.get()) sessionConnections_.push_back(s->isRunning.observe([this] { renderHelperMark(); }));
    renderHelperMark();
}

void ToolbarView::renderHelperMark() {
    bool working = false;
    for (const auto& s : hub_.sessions.get()) working = working || s->isRunning.get();
    // The mark is rebuilt only when work starts or ends, not for each further session. The first
    // call finds no mark and builds one in either case.
    if (helperMark_ && working == working_) return;
    working_ = working;
    if (helperMark_) gtk_widget_destroy(GTK_WIDGET(helperMark_->gobj()));
    if (working) helperMark_ = Gtk::make_managed<WorkingNoxelView>(Theme::leaf, 15);
    else helperMark_ = Gtk::make_managed<NoxelMarkView>(Theme::noxelLight, 15);
    helperRow_.pack_start(*helperMark_, Gtk::PACK_SHRINK);
    // New widgets start hidden, and show_all_children() has already run by the time a mark is
    // made.
    helperMark_->show();
}

void ToolbarView::renderDownloads() { dot_.set_visible(downloadList_.active() > 0); }

void ToolbarView::reloadOrStop() {
    if (!tab_) return;
    // Tests the same flag that makes render() show the "xmark" symbol, so the action matches the
    // symbol.
    if (tab_->isLoading.get()) {
        if (auto* view = tab_->webView()) webkit_web_view_stop_loading(view);
    } else if (tab_->webView()) {
        tab_->leaveAsking(Leaving::reload);
    } else {
        tab_->ensureWebView(true);  // a sleeping tab wakes with its address
    }
}

void ToolbarView::toggleDownloads() {
    showDownloads_ = !showDownloads_;
    if (!showDownloads_) {
        // Closing by the button deletes the popover at once. One dismissed in another way only
        // clears the flag through the closed signal and stays in popover_ until the next opening
        // replaces it.
        if (popover_) popover_->popdown();
        popover_.reset();
        return;
    }
    Gtk::Widget* content = SlotViews::downloads();
    if (!content) return;
    popover_ = std::make_unique<Gtk::Popover>(downloads_);
    popover_->set_position(Gtk::POS_BOTTOM);
    popover_->add(*content);
    popover_->signal_closed().connect([this] { showDownloads_ = false; });
    content->show();
    popover_->popup();
}

}  // namespace kv
