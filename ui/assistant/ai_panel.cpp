/*
 * Builds the assistant panel's widgets once and then redraws parts of them whenever the hub, the
 * settings or the shown conversation report a change. render() fetches the hub's panel
 * conversation, moves the subscriptions and the composer over to it if it is a different one, and
 * redraws chips, title and content; smaller changes go straight to renderTitle() or
 * renderContent(). Clicks and menu actions write to the hub or the browser, and the observers
 * bring the result back. The content area holds either the empty view or the transcript, and
 * renderContent() clears the pointer to whichever it destroys.
 */
#include "ui/assistant/ai_panel.h"

#include <gtkmm/separatormenuitem.h>

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "core/browser.h"
#include "core/store.h"
#include "ui/assistant/composer.h"
#include "ui/assistant/composer_state.h"
#include "ui/assistant/message_list.h"
#include "ui/chat_focus.h"
#include "ui/slot_views.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"
#include "ui/theme/theme.h"

namespace kv {

AIPanel::AIPanel(Browser& browser, Store& store, AgentHub& hub)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), browser_(browser), store_(store), hub_(hub) {
    set_name("ai-panel");
    get_style_context()->add_class("ai-panel");

    // Row 1: chips that scroll, then the two controls that stay.
    chipRow_.set_hexpand(true);
    row1_.pack_start(chipRow_, Gtk::PACK_EXPAND_WIDGET);
    newChat_.add(*Symbols::image("square.and.pencil", 13));
    Style::hoverButton(newChat_, 6);
    newChat_.set_tooltip_text("Neues Gespräch");
    newChat_.set_valign(Gtk::ALIGN_CENTER);
    newChat_.signal_clicked().connect([this] {
        hub_.newChat(session_ ? std::optional(session_->helperID.get()) : std::nullopt);
        composer_->focus();
    });
    row1_.pack_start(newChat_, Gtk::PACK_SHRINK);
    menuButton_.set_image(*Symbols::image("ellipsis.circle", 13));
    menuButton_.set_relief(Gtk::RELIEF_NONE);
    menuButton_.set_size_request(28, -1);
    menuButton_.set_valign(Gtk::ALIGN_CENTER);
    Style::plainButton(menuButton_);
    // A pop-up menu of rows of its own, made when it opens: it shows the
    // section's heading even without rows, the delete item in the colour of
    // destruction, and every row already the first time.
    menuButton_.signal_clicked().connect([this] {
        // The current event comes back as a copy that the caller has to free, or as null when no
        // event is being handled.
        GdkEvent* trigger = gtk_get_current_event();
        openMenu(trigger);
        if (trigger) gdk_event_free(trigger);
    });
    row1_.pack_start(menuButton_, Gtk::PACK_SHRINK);

    // Row 2: the title line and the model badge.
    title_.get_style_context()->add_class("title-line");
    title_.set_ellipsize(Pango::ELLIPSIZE_END);
    title_.set_single_line_mode(true);
    title_.set_xalign(0);
    row2_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
    badge_.get_style_context()->add_class("model-badge");
    row2_.pack_end(badge_, Gtk::PACK_SHRINK);

    header_.get_style_context()->add_class("header");
    header_.pack_start(row1_, Gtk::PACK_SHRINK);
    header_.pack_start(row2_, Gtk::PACK_SHRINK);
    pack_start(header_, Gtk::PACK_SHRINK);
    auto* hairline = Gtk::make_managed<Gtk::Box>();
    hairline->get_style_context()->add_class("divider");
    pack_start(*hairline, Gtk::PACK_SHRINK);
    content_.set_vexpand(true);
    pack_start(content_, Gtk::PACK_EXPAND_WIDGET);
    // Has to exist before the first render(), which hands it the conversation.
    composer_ = Gtk::make_managed<Composer>(browser_, hub_);
    pack_start(*composer_, Gtk::PACK_SHRINK);
    show_all_children();

    // The menu's actions.
    actions_ = Gio::SimpleActionGroup::create();
    actions_->add_action_with_parameter("show", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& v) {
        auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(v).get();
        // A text that is no valid ID is ignored; a valid one reaches render() through the observer
        // of panelSessionID.
        if (auto id = Uuid::parse(text.raw())) hub_.panelSessionID.set(*id);
    });
    actions_->add_action("edit-helpers", [this] { browser_.sheet.set(Browser::Sheet::helpers); });
    actions_->add_action("delete", [this] {
        if (session_) hub_.deleteSession(session_);
    });
    // The prefix openMenu() puts before its action names: "panel.show" on a row is looked up as
    // "show" in this group.
    insert_action_group("panel", actions_);

    connections_.push_back(hub_.panelSessionID.observe([this] { render(); }));
    connections_.push_back(hub_.sessions.observe([this] { render(); }));
    connections_.push_back(hub_.helpers.observe([this] { render(); }));
    // The settings affect just the badge's tooltip, so chips and content are left alone.
    connections_.push_back(store_.settings.observe([this] { renderTitle(); }));
    connections_.push_back(ChatFocus::shared().request.observe([this] { composer_->focus(); }));
    render();
}

// The observers capture this and sit in objects that can outlive the panel, so they are cut before
// the members they use are gone.
AIPanel::~AIPanel() {
    for (auto* list : {&connections_, &sessionConnections_})
        for (auto& c : *list) c.disconnect();
    if (menu_) menu_->detach();
}

void AIPanel::render() {
    // Reading the panel's conversation may make one, which renders again.
    if (rendering_) {
        // The nested call draws nothing itself; it asks the pass that is already running to go
        // round once more.
        again_ = true;
        return;
    }
    rendering_ = true;
    do {
        // Cleared before the hub is read, so that a change arriving during this pass is not lost.
        // If panelSession() makes a conversation, its observers set the flag, and the second pass
        // finds the same session and just redraws.
        again_ = false;
        auto session = hub_.panelSession();
        if (session != session_) {
            // Without this, changes in the conversation left behind would keep redrawing the
            // panel, and each switch back would add another set of observers.
            for (auto& c : sessionConnections_) c.disconnect();
            sessionConnections_.clear();
            session_ = session;
            sessionConnections_.push_back(session_->helperID.observe([this] { render(); }));
            sessionConnections_.push_back(session_->title.observe([this] { renderTitle(); }));
            sessionConnections_.push_back(session_->origin.observe([this] { renderTitle(); }));
            sessionConnections_.push_back(session_->messages.observe([this] {
                // True when the view no longer fits the list: empty with a transcript, or filled
                // without one. The first message therefore swaps the views, while a second one
                // finds false == true and leaves the transcript standing.
                if (session_->messages->empty() == (transcript_ != nullptr)) renderContent();
            }));
            composer_->setSession(session_);
        }
        renderChips();
        renderTitle();
        renderContent();
    } while (again_);
    rendering_ = false;
}

// Makes all chips anew from the hub's helpers. Needs session_ set, which render() sees to.
void AIPanel::renderChips() {
    // get_children() returns a list of its own, so destroying a chip, which also takes it out of
    // the box, does not disturb the loop.
    for (auto* child : chips_.get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
    for (const auto& helper : hub_.helpers.get()) {
        const bool selected = helper.id == session_->helperID.get();
        const Rgba colour = Theme::helperColour(helper.hue);
        auto* chip = Gtk::make_managed<Gtk::Button>();
        Style::plainButton(*chip);
        chip->get_style_context()->add_class("chip");
        if (selected) chip->get_style_context()->add_class("selected");
        chip->set_tooltip_text(helper.name);
        chip->set_valign(Gtk::ALIGN_CENTER);
        // The hue belongs to the single helper, so the colours are set as rules of this one chip:
        // a fill at 20 % and a ring at 60 % when selected.
        Style::setOwnRules(*chip, selected ? "background-color: " + colour.opacity(0.2).css() +
                                                 "; box-shadow: inset 0 0 0 1px " + colour.opacity(0.6).css() + ";"
                                           : std::string("background-color: ") + Theme::bark.css() + ";");
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
        row->pack_start(*Gtk::make_managed<NoxelMarkView>(colour, 16), Gtk::PACK_SHRINK);
        // The other chips show the mark alone and give their name in the tooltip.
        if (selected) row->pack_start(*Gtk::make_managed<Gtk::Label>(helper.name), Gtk::PACK_SHRINK);
        chip->add(*row);
        // Copied, because the reference into the hub's list need not hold any more when the chip
        // is clicked.
        const Uuid id = helper.id;
        chip->signal_clicked().connect([this, id] { hub_.switchPanel(id); });
        chips_.pack_start(*chip, Gtk::PACK_SHRINK);
    }
    chips_.show_all();
}

void AIPanel::renderTitle() {
    if (!session_) return;
    const auto& origin = session_->origin.get();
    // The pointer leads into the session's own optional and is null without an origin; it is good
    // for this call.
    title_.set_text(ComposerState::titleLine(session_->title.get(), origin ? &*origin : nullptr));
    const auto helper = hub_.helper(session_->helperID.get());
    badge_.set_text(ComposerState::modelBadge(helper.model));
    const auto tooltip = ComposerState::modelBadgeTooltip(store_.settings->useAPIKey);
    // Switched off explicitly, or the badge would keep the tooltip of the former setting.
    if (tooltip.empty()) badge_.set_has_tooltip(false);
    else badge_.set_tooltip_text(tooltip);
}

void AIPanel::renderContent() {
    const bool empty = session_->messages->empty();
    // A transcript of the same conversation that still has entries stays, so a redraw for a new
    // title or helper does not rebuild it.
    if (transcript_ && (!empty && transcript_->session() == session_)) return;
    if (empty_ && empty) {
        // The empty view shows the helper; make it anew when that changes.
        gtk_widget_destroy(GTK_WIDGET(empty_->gobj()));
        empty_ = nullptr;
    }
    if (transcript_) gtk_widget_destroy(GTK_WIDGET(transcript_->gobj()));
    // Cleared at once: the observer of the messages takes this pointer as the sign that a
    // transcript is there.
    transcript_ = nullptr;
    // The way from the empty view to the first message: the transcript made below takes its place.
    if (empty_ && !empty) {
        gtk_widget_destroy(GTK_WIDGET(empty_->gobj()));
        empty_ = nullptr;
    }
    if (empty) {
        empty_ = SlotViews::emptyChat(hub_.helper(session_->helperID.get()), [this](const std::string& text) {
            // Asks the hub at the moment of sending instead of holding on to the session this view
            // was made for.
            hub_.panelSession()->send(text, /*includePage=*/true, /*spoken=*/false);
        });
        // May be null; the content area then stays blank.
        if (empty_) {
            content_.pack_start(*empty_, Gtk::PACK_EXPAND_WIDGET);
            empty_->show();
        }
    } else {
        transcript_ = Gtk::make_managed<MessageList>(browser_, hub_, session_);
        content_.pack_start(*transcript_, Gtk::PACK_EXPAND_WIDGET);
        transcript_->show();
    }
}

void AIPanel::openMenu(const GdkEvent* trigger) {
    if (!session_) return;
    // The former menu is kept until the next opening, and is released from the button before it is
    // replaced.
    if (menu_) menu_->detach();
    menu_ = std::make_unique<Gtk::Menu>();
    menu_->get_style_context()->add_class("conversation-menu");
    auto item = [&](const std::string& label, const char* action, const Glib::VariantBase* target = nullptr) {
        auto* row = Gtk::make_managed<Gtk::MenuItem>(label);
        gtk_actionable_set_action_name(GTK_ACTIONABLE(row->gobj()), (std::string("panel.") + action).c_str());
        // The row takes its own reference to the value, so the ID made in the loop below may go
        // out of scope.
        if (target) gtk_actionable_set_action_target_value(GTK_ACTIONABLE(row->gobj()), const_cast<GVariant*>(target->gobj()));
        menu_->append(*row);
        return row;
    };

    const auto helper = hub_.helper(session_->helperID.get());
    auto* heading = Gtk::make_managed<Gtk::MenuItem>("Gespräche mit " + helper.name);
    heading->set_sensitive(false);
    heading->get_style_context()->add_class("section-heading");
    menu_->append(*heading);
    std::size_t listed = 0;
    for (const auto& s : hub_.sessions.get()) {
        if (listed == menuLimit) break;
        // Skipped conversations do not count towards the limit: of 40 with 30 that match, the
        // first 25 matching ones are listed, in the hub's order. The current one is among the
        // candidates once it has messages.
        if (s->helperID.get() != session_->helperID.get() || s->messages->empty()) continue;
        const auto id = Glib::Variant<Glib::ustring>::create(s->id.str());
        item(ComposerState::menuRow(s->title.get(), s->origin->has_value()), "show", &id);
        ++listed;
    }
    menu_->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
    item("Helfer & Auslöser bearbeiten …", "edit-helpers");
    item("Dieses Gespräch löschen", "delete")->get_style_context()->add_class("destructive");
    menu_->show_all();
    // Also what lets the rows find their actions: the search goes from the menu to the button and
    // up to the panel, which holds the group.
    menu_->attach_to_widget(menuButton_);
    // The menu's top right corner meets the button's bottom right one, so it opens below and
    // extends to the left.
    menu_->popup_at_widget(&menuButton_, Gdk::GRAVITY_SOUTH_EAST, Gdk::GRAVITY_NORTH_EAST, trigger);
}

}  // namespace kv
