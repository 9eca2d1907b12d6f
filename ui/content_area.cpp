/*
 * Keeps the page area in step with the browser's observed state. A stack switches between an empty
 * view, the start page and the web page, while the progress line, find bar, banner, notice and
 * dialogs lie over it as overlays. Changes of the selection or the tab list go through
 * watchSelectedTab(), which moves the per-tab observers to the new tab and then refreshes the
 * stack and the progress. fill() puts content into the holders and takes it out again.
 */
#include "ui/content_area.h"

#include "core/browser.h"
#include "ui/overlays/agent_glow.h"
#include "ui/page_dialog_view.h"
#include "ui/refused_tab_notice.h"
#include "ui/slot_views.h"
#include "ui/web_host.h"

namespace kv {

ContentArea::ContentArea(Browser& browser, AgentHub& hub) : browser_(browser), hub_(hub) {
    set_name("content-area");
    get_style_context()->add_class("night");
    set_hexpand(true);
    set_vexpand(true);

    host_ = Gtk::make_managed<WebHost>(browser_);
    pageLayer_.add(*host_);
    glow_ = std::make_unique<AgentGlow>(hub_);
    glow_->addTo(pageLayer_);

    stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
    stack_.add(nothing_, "nothing");
    stack_.add(startHolder_, "start");
    stack_.add(pageLayer_, "page");
    add(stack_);

    for (Gtk::Widget* layer : {static_cast<Gtk::Widget*>(&progress_), static_cast<Gtk::Widget*>(&findHolder_),
                               static_cast<Gtk::Widget*>(&bannerHolder_), static_cast<Gtk::Widget*>(&noticeHolder_)}) {
        add_overlay(*layer);
        // Only the progress line lets pointer events through to the page; the holders take them
        // for their content.
        set_overlay_pass_through(*layer, layer == &progress_);
    }
    for (auto* holder : {&findHolder_, &bannerHolder_, &noticeHolder_}) {
        holder->set_halign(Gtk::ALIGN_CENTER);
        holder->set_valign(Gtk::ALIGN_START);
        holder->set_margin_top(10);
        // Keeps show_all_children() below from showing empty holders; fill() shows each one when
        // it has content.
        holder->set_no_show_all(true);
    }
    // At the foot of the page, clear of the find bar and the banner.
    noticeHolder_.set_valign(Gtk::ALIGN_END);
    noticeHolder_.set_margin_top(0);
    noticeHolder_.set_margin_bottom(16);
    progress_.set_no_show_all(true);
    // Over everything of the page area: the page waits for its answer.
    add_overlay(*Gtk::make_managed<PageDialogView>(browser_));
    show_all_children();

    connections_.push_back(browser_.selectedID.observe([this] { watchSelectedTab(); }));
    connections_.push_back(browser_.tabs.observe([this] { watchSelectedTab(); }));
    connections_.push_back(browser_.showFind.observe([this] { updateFindBar(); }));
    connections_.push_back(browser_.savePrompt.observe([this] { updateBanner(); }));
    connections_.push_back(browser_.refusedTabs.observe([this] { showRefusal(); }));
    // Bring the view in line with what the browser already holds.
    watchSelectedTab();
    updateFindBar();
    updateBanner();
}

ContentArea::~ContentArea() {
    glow_.reset();
    // The callbacks capture this, so they are cut before the members they use are destroyed.
    for (auto& c : connections_) c.disconnect();
    for (auto& c : tabConnections_) c.disconnect();
    progressConnection_.disconnect();
}

std::string ContentArea::shown() const { return stack_.get_visible_child_name(); }

void ContentArea::watchSelectedTab() {
    auto tab = browser_.selected();
    // The same tab can arrive again, as both the selection and the tab list lead here. Its
    // observers then stay and only the choice of view is checked again.
    if (tab == tab_ && (tab || tabConnections_.empty())) {
        update();
        return;
    }
    for (auto& c : tabConnections_) c.disconnect();
    tabConnections_.clear();
    tab_ = tab;
    if (tab_) {
        tabConnections_.push_back(tab_->url.observe([this] { update(); }));
        tabConnections_.push_back(tab_->webViewChanged().connect([this] { update(); }));
        tabConnections_.push_back(tab_->isLoading.observe([this] { updateProgress(); }));
    }
    glow_->setTab(tab_);
    update();
    updateProgress();
}

// Old children are destroyed, not just removed, so the holder has at most one child afterwards.
// Null content empties and hides it.
void ContentArea::fill(Gtk::Box& holder, Gtk::Widget* content) {
    for (auto* child : holder.get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
    if (!content) {
        holder.hide();
        return;
    }
    holder.pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
    content->show();
    holder.show();
}

void ContentArea::update() {
    std::string want = !tab_ ? "nothing" : WebHost::showsPage(*tab_) ? "page" : "start";
    // The start page is built when first needed and destroyed on leaving; the check for children
    // keeps repeated updates from rebuilding it.
    if (want == "start" && startHolder_.get_children().empty()) fill(startHolder_, SlotViews::startPage());
    if (want != "start" && !startHolder_.get_children().empty()) fill(startHolder_, nullptr);
    // fill() with null hides the holder, and a GtkStack can only switch to a child that is itself
    // visible.
    startHolder_.show();
    if (stack_.get_visible_child_name().raw() != want) stack_.set_visible_child(want);
}

void ContentArea::updateProgress() {
    // Dropped first in every case, so there is never more than one progress observer and none for
    // a former tab once this has run.
    progressConnection_.disconnect();
    // The progress is read only while the page loads.
    if (!tab_ || !tab_->isLoading.get()) {
        progress_.hide();
        return;
    }
    // Starts the line at the tab's present value; the observer then reports only later steps.
    progress_.reset(tab_->progress.get());
    progressConnection_ = tab_->progress.observe([this] { progress_.setProgress(tab_->progress.get()); });
    progress_.show();
}

void ContentArea::updateFindBar() {
    // Equal means the bar is already as wanted. Returning here keeps an open bar, with its field
    // and focus, from being rebuilt.
    if (browser_.showFind.get() == !findHolder_.get_children().empty()) return;
    fill(findHolder_, browser_.showFind.get() ? SlotViews::findBar() : nullptr);
}

void ContentArea::updateBanner() {
    const auto& prompt = browser_.savePrompt.get();
    // Rebuilt on every change, so a new prompt replaces the banner of the one before.
    fill(bannerHolder_, prompt ? SlotViews::saveBanner(*prompt) : nullptr);
}

void ContentArea::showRefusal() {
    // The notice is built at the first refusal and then kept: dismissing it only hides the holder,
    // and later refusals show it again.
    if (noticeHolder_.get_children().empty())
        fill(noticeHolder_, Gtk::make_managed<RefusedTabNotice>([this] { noticeHolder_.hide(); }));
    else noticeHolder_.show();
}

}  // namespace kv
