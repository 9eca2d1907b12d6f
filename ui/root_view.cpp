#include "ui/root_view.h"

#include "core/browser.h"
#include "core/store.h"
#include "ui/content_area.h"
#include "ui/sheet_host.h"
#include "ui/slot_views.h"
#include "ui/theme/style.h"

namespace kv {
namespace {

Gtk::Widget* divider() {
    auto* line = Gtk::make_managed<Gtk::Box>();
    line->get_style_context()->add_class("divider");
    line->set_size_request(1, -1);
    return line;
}

// The views of later steps; until they exist, places of their size.
Gtk::Widget* makeToolbar(Browser&, Store&, AgentHub&) {
    auto* bar = Gtk::make_managed<Gtk::Box>();
    bar->get_style_context()->add_class("toolbar");
    return bar;
}

Gtk::Widget* makePanel(Browser&, Store&, AgentHub&) {
    auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    panel->get_style_context()->add_class("ai-panel");
    return panel;
}

}  // namespace

RootView::RootView(Browser& browser, Store& store, AgentHub& hub) : browser_(browser), store_(store), hub_(hub) {
    Style::install();
    set_name("root-view");

    sidebar_ = SlotViews::sidebar();
    sidebar_->set_size_request(sidebarWidth, -1);
    sidebar_->set_hexpand(false);
    row_.pack_start(*sidebar_, Gtk::PACK_SHRINK);
    row_.pack_start(*divider(), Gtk::PACK_SHRINK);

    column_.set_hexpand(true);
    column_.pack_start(*makeToolbar(browser_, store_, hub_), Gtk::PACK_SHRINK);
    content_ = Gtk::make_managed<ContentArea>(browser_, hub_);
    column_.pack_start(*content_, Gtk::PACK_EXPAND_WIDGET);
    row_.pack_start(column_, Gtk::PACK_EXPAND_WIDGET);

    // The panel and its divider come and go together, sliding from the right.
    panelRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
    panelRevealer_.set_transition_duration(panelSlideMs);
    panelRevealer_.set_hexpand(false);
    panelRow_.pack_start(*divider(), Gtk::PACK_SHRINK);
    panelRevealer_.add(panelRow_);
    row_.pack_start(panelRevealer_, Gtk::PACK_SHRINK);
    panelRevealer_.property_child_revealed().signal_changed().connect([this] {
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
    updatePanel();
    updatePalette();
}

RootView::~RootView() {
    for (auto& c : connections_) c.disconnect();
}

void RootView::updatePanel() {
    const bool show = store_.settings->showAIPanel;
    if (show == panelRevealer_.get_reveal_child()) return;
    if (show) {
        if (panel_) gtk_widget_destroy(GTK_WIDGET(panel_->gobj()));  // one still sliding out
        panel_ = makePanel(browser_, store_, hub_);
        panel_->set_size_request(panelWidth, -1);
        panelRow_.pack_start(*panel_, Gtk::PACK_SHRINK);
        panel_->show();
    }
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
