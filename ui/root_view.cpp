#include "ui/root_view.h"

#include <glibmm/main.h>

#include "core/browser.h"
#include "core/store.h"
#include "ui/assistant/composer.h"
#include "ui/chat_focus.h"
#include "ui/assistant/ai_panel.h"
#include "ui/content_area.h"
#include "ui/sheet_host.h"
#include "ui/slot_views.h"
#include "ui/theme/style.h"
#include "ui/toolbar.h"

namespace kv {
namespace {

Gtk::Widget* divider() {
    auto* line = Gtk::make_managed<Gtk::Box>();
    line->get_style_context()->add_class("divider");
    line->set_size_request(1, -1);
    return line;
}

}  // namespace

RootView::RootView(Browser& browser, Store& store, AgentHub& hub, Downloads& downloads)
    : browser_(browser), store_(store), hub_(hub), downloads_(downloads) {
    Style::install();
    set_name("root-view");

    // The sidebar keeps its width: a long text in it never widens it.
    sidebar_ = SlotViews::sidebar();
    sidebar_->set_hexpand(false);
    sidebarColumn_.set_size_request(sidebarWidth, -1);
    sidebarColumn_.pack_start(*sidebar_, Gtk::PACK_EXPAND_WIDGET);
    row_.append(sidebarColumn_);
    row_.append(*divider());

    column_.set_hexpand(true);
    toolbar_ = Gtk::make_managed<ToolbarView>(browser_, store_, hub_, downloads_);
    column_.pack_start(*toolbar_, Gtk::PACK_SHRINK);
    content_ = Gtk::make_managed<ContentArea>(browser_, hub_);
    column_.pack_start(*content_, Gtk::PACK_EXPAND_WIDGET);
    row_.append(column_, /*expands=*/true);

    // The panel and its divider come and go together, sliding from the right.
    panelRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
    panelRevealer_.set_transition_duration(panelSlideMs);
    panelRevealer_.set_hexpand(false);
    panelRow_.pack_start(*divider(), Gtk::PACK_SHRINK);
    panelRevealer_.add(panelRow_);
    row_.append(panelRevealer_);
    panelRevealer_.property_child_revealed().signal_changed().connect([this] {
        // A sliding revealer gives its child the child's natural width and
        // clips it; once the panel is in, it takes the column's real width,
        // which a narrow window makes smaller than the design's.
        if (panelRevealer_.get_child_revealed()) panelRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_NONE);
        // The panel and its view state go once it has slid out.
        if (!panelRevealer_.get_child_revealed() && !store_.settings->showAIPanel && panel_) {
            gtk_widget_destroy(GTK_WIDGET(panel_->gobj()));
            panel_ = nullptr;
        }
    });
    add(row_);
    show_all_children();

    sheets_ = std::make_unique<SheetHost>(browser_, *this);
    connections_.push_back(store_.settings.observe([this] { updatePanel(); }));
    connections_.push_back(browser_.showPalette.observe([this] { updatePalette(); }));
    connections_.push_back(ChatFocus::shared().request.observe([this] {
        if (panel_ && panelRevealer_.get_reveal_child()) return;  // the panel takes it itself
        focusPending_ = true;
        pendingEnd_.disconnect();
        pendingEnd_ = Glib::signal_idle().connect([this] { return focusPending_ = false; });
    }));
    updatePanel();
    updatePalette();
}

RootView::~RootView() {
    for (auto& c : connections_) c.disconnect();
    pendingEnd_.disconnect();
}

void RootView::updatePanel() {
    const bool show = store_.settings->showAIPanel;
    if (show == panelRevealer_.get_reveal_child()) return;
    if (show) {
        if (panel_) gtk_widget_destroy(GTK_WIDGET(panel_->gobj()));  // one still sliding out
        panel_ = Gtk::make_managed<AIPanel>(browser_, store_, hub_);
        panelRow_.pack_start(*panel_, Gtk::PACK_EXPAND_WIDGET);
        panel_->show();
        if (focusPending_) panel_->composer().focus();
        focusPending_ = false;
    }
    panelRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
    panelRevealer_.set_reveal_child(show);
}

void RootView::updatePalette() {
    const bool show = browser_.showPalette.get();
    if (show == (palette_ != nullptr)) return;
    if (!show) {
        gtk_widget_destroy(GTK_WIDGET(palette_->gobj()));
        palette_ = nullptr;
        return;
    }
    // Each appearance makes a fresh palette; none is built yet.
    palette_ = SlotViews::palette();
    if (!palette_) return;
    add_overlay(*palette_);
    palette_->show();
}

}  // namespace kv
