/*
 * Shows one browser tab as a list row and turns pointer input into calls on the browser. Observers
 * on the tab, the selection and the hub lead to update(), directly or through watchDriver(); it
 * derives a new look from the current facts and applies it to the child widgets. on_draw() paints
 * the background and the selection bar from that stored look. Clicks, menu entries and drops
 * change the models rather than the widgets, so the row follows when the models notify it.
 */
#include "ui/sidebar/tab_row.h"

#include <glibmm/main.h>
#include <gtkmm/separatormenuitem.h>

#include "base/view_cut.h"
#include "agents/agent_hub.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/shapes.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"
#include "ui/theme/theme.h"

namespace kv {
namespace {

// Source and destination share this list, so a row accepts what another row offers. Text dragged
// from elsewhere matches too, which is why a drop is checked for an id.
const std::vector<Gtk::TargetEntry>& dragTargets() {
    static const std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry("text/plain;charset=utf-8"),
                                                       Gtk::TargetEntry("UTF8_STRING"),
                                                       Gtk::TargetEntry("text/plain")};
    return targets;
}

}  // namespace

TabRow::TabRow(const WindowModels& models, std::shared_ptr<BrowserTab> tab) : models_(models), tab_(std::move(tab)) {
    get_style_context()->add_class("tab-row");
    // No visible window: on_draw() paints the background itself. With the input window below the
    // children, the close button still gets its own clicks.
    set_visible_window(false);
    set_above_child(false);
    add_events(Gdk::BUTTON_PRESS_MASK);
    set_size_request(-1, height);

    content_.set_margin_start(8);
    content_.set_margin_end(4);
    // The container owns the managed icon; icon_ is only a borrowed pointer for later updates.
    icon_ = Gtk::make_managed<TabIconView>(tab_, 16);
    content_.pack_start(*icon_, Gtk::PACK_SHRINK);
    title_.set_xalign(0);
    title_.set_ellipsize(Pango::ELLIPSIZE_END);
    title_.set_max_width_chars(1);  // a long title never widens the sidebar
    title_.get_style_context()->add_class("tab-title");
    content_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
    content_.pack_start(markSlot_, Gtk::PACK_SHRINK);
    auto* x = Symbols::image("xmark", 9);
    close_.set_image(*x);
    close_.set_always_show_image(true);
    close_.set_can_focus(false);
    close_.set_valign(Gtk::ALIGN_CENTER);
    close_.get_style_context()->add_class("tab-close");
    Style::hoverButton(close_, 3);
    // show_all() below skips this button, so it stays hidden until update() shows it. Its image is
    // skipped as well and needs its own show().
    close_.set_no_show_all(true);
    x->show();
    close_.signal_clicked().connect([this] { models_.browser.closeAsking(tab_); });
    content_.pack_start(close_, Gtk::PACK_SHRINK);
    add(content_);
    content_.show_all();

    // The close button shows only while hovered: it must not end the hover.
    hoverWatch_ = std::make_unique<PointerHover>(*this, [this](bool inside) {
        hover_ = inside;
        update();
    });
    hoverWatch_->watch(close_);
    hoverWatch_->watch(*icon_);

    drag_source_set(dragTargets(), Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
    // With the default drop handling GTK requests the data itself, and it arrives in
    // on_drag_data_received().
    drag_dest_set(dragTargets(), Gtk::DEST_DEFAULT_MOTION | Gtk::DEST_DEFAULT_DROP, Gdk::ACTION_MOVE);

    auto watch = [this](auto& observed) { connections_.push_back(observed.observe([this] { update(); })); };
    watch(models_.browser.selectedID);
    watch(tab_->title);
    watch(tab_->url);
    watch(tab_->pinned);
    connections_.push_back(tab_->webViewChanged().connect([this] { update(); }));
    // A new session id or session list can mean another driver object, so these two go through
    // watchDriver(). A change in the helper list needs only update().
    connections_.push_back(tab_->agentSessionID.observe([this] { watchDriver(); }));
    connections_.push_back(models_.hub.sessions.observe([this] { watchDriver(); }));
    connections_.push_back(models_.hub.helpers.observe([this] { update(); }));
    watchDriver();
}

// The callbacks capture this, while the tab and the models can outlive the row. Destroying a
// sigc::connection does not disconnect it, so it is done by hand.
TabRow::~TabRow() {
    for (auto& c : connections_) c.disconnect();
    for (auto& c : driverConnections_) c.disconnect();
}

// Moves the helperID observer to the conversation that drives the tab now. Without clearing first,
// earlier drivers would go on triggering updates and the list would grow.
void TabRow::watchDriver() {
    for (auto& c : driverConnections_) c.disconnect();
    driverConnections_.clear();
    if (auto driver = models_.hub.session(tab_->agentSessionID.get()))
        driverConnections_.push_back(driver->helperID.observe([this] { update(); }));
    // Runs without a driver too, so that the working mark disappears when a conversation lets go
    // of the tab.
    update();
}

void TabRow::update() {
    const auto previous = look_;
    look_ = TabRowLook::of(TabRowFacts::of(*tab_, models_.browser, models_.hub, hover_));

    title_.set_text(cutForView(tab_->displayTitle()));
    auto style = title_.get_style_context();
    // The three colour classes exclude each other, so all are removed before one is added.
    style->remove_class("text");
    style->remove_class("muted");
    style->remove_class("faint");
    style->add_class(look_.titleColor == TabRowLook::TitleColor::text    ? "text"
                     : look_.titleColor == TabRowLook::TitleColor::muted ? "muted"
                                                                         : "faint");
    if (look_.titleMedium) style->add_class("selected");
    else style->remove_class("selected");
    icon_->set_opacity(look_.iconOpacity);

    // The mark is rebuilt only when its kind, hue or tooltip changes; a mere hover or title change
    // keeps the existing widget. Without a mark the slot is empty, so the block runs each time and
    // adds nothing.
    if (markSlot_.get_children().empty() || previous.mark != look_.mark || previous.markHue != look_.markHue ||
        previous.markTooltip != look_.markTooltip) {
        for (auto* child : markSlot_.get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
        if (look_.mark == TabRowLook::Mark::working) {
            auto* mark = Gtk::make_managed<WorkingNoxelView>(Theme::helperColour(look_.markHue), 14);
            mark->set_tooltip_text(look_.markTooltip);
            // Each new mark must be registered here, so hoverWatch_ has to exist before the first
            // update(); the constructor creates it before calling watchDriver().
            hoverWatch_->watch(*mark);
            markSlot_.pack_start(*mark, Gtk::PACK_SHRINK);
        } else if (look_.mark == TabRowLook::Mark::privateMask) {
            auto* masks = Symbols::image("theatermasks.fill", 10);
            masks->get_style_context()->add_class("juice");
            markSlot_.pack_start(*masks, Gtk::PACK_SHRINK);
        }
        markSlot_.show_all_children();
    }
    close_.set_visible(look_.closeButton);
    // Background and selection bar are painted, not widgets, so a changed look needs an explicit
    // redraw.
    queue_draw();
}

bool TabRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    const double w = get_allocated_width(), h = get_allocated_height();
    cairo_t* c = cr->cobj();
    if (look_.background != TabRowLook::Background::clear) {
        setSource(c, look_.background == TabRowLook::Background::selected ? Theme::barkHover : Theme::bark);
        roundedRectPath(c, 0, 0, w, h, 9);
        cairo_fill(c);
    }
    if (look_.selectionBar) {
        setSource(c, Theme::noxel);
        // Centred vertically: at a height of 32 the bar starts at (32 - 16) / 2 = 8 and ends at
        // 24.
        capsulePath(c, 1, (h - 16) / 2, 3, 16);
        cairo_fill(c);
    }
    // The base class draws the children, so it comes last; otherwise the background would cover
    // them.
    return Gtk::EventBox::on_draw(cr);
}

bool TabRow::on_button_press_event(GdkEventButton* event) {
    // GTK sends extra double and triple click events besides the plain presses; those are ignored.
    if (event->type != GDK_BUTTON_PRESS) return false;
    if (event->button == GDK_BUTTON_PRIMARY) {
        models_.browser.select(tab_);
        return false;  // dragging may still start
    }
    if (event->button == GDK_BUTTON_SECONDARY) {
        // The member keeps the menu alive while it is open; the next right click replaces it.
        menu_ = makeMenu();
        menu_->attach_to_widget(*this);
        menu_->popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
        return true;
    }
    return false;
}

// Entries reflect the facts at this moment and are not refreshed while the menu is open.
std::unique_ptr<Gtk::Menu> TabRow::makeMenu() {
    auto menu = std::make_unique<Gtk::Menu>();
    for (const auto& entry : tabMenu(TabRowFacts::of(*tab_, models_.browser, models_.hub, hover_))) {
        if (entry.id == TabMenuEntry::Id::divider) {
            menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
            continue;
        }
        auto* item = Gtk::make_managed<Gtk::MenuItem>(entry.title);
        item->set_sensitive(entry.enabled);
        if (entry.destructive) item->get_style_context()->add_class("destructive");
        // Captures copies instead of this, so the action still works, and the tab still exists, if
        // the row is gone by then.
        item->signal_activate().connect([models = models_, tab = tab_, id = entry.id] {
            // Once the menu has closed: the action may remove this row and its menu.
            Glib::signal_idle().connect_once([models, tab, id] { TabRowActions::run(id, models, tab); });
        });
        menu->append(*item);
    }
    menu->show_all();
    return menu;
}

bool TabRow::dropTexts(const std::vector<std::string>& texts) {
    return TabRowActions::drop(models_.browser, *tab_, texts);
}

void TabRow::on_drag_data_get(const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
    data.set_text(tab_->id.str());
}

void TabRow::on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                   const Gtk::SelectionData& data, guint, guint time) {
    std::vector<std::string> texts;
    auto text = data.get_text();
    if (!text.empty()) texts.push_back(text);
    // The list may be rebuilt by the move: finish the drag before it.
    const bool accepted = TabRowActions::droppedTabID(texts).has_value();
    // The second argument is false because the move happens in the browser's own list, leaving the
    // source nothing to delete.
    context->drag_finish(accepted, false, time);
    // Must stay the last step, as the move may destroy this row.
    if (accepted) dropTexts(texts);
}

}  // namespace kv
