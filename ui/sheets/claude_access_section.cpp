/*
 * Builds a form group whose name, mode and path controls write straight into the store's settings,
 * while an observer on those settings calls refresh to bring the controls back in line. guard_
 * marks the writes refresh makes itself, so the signal handlers do not send them to the store
 * again. The API key takes another way: it goes to ClaudeAccess through a coroutine, and the
 * section remembers in hasKey_ only whether one is stored. These coroutines hold a weak pointer to
 * alive_ and test it after waiting, since the section may be destroyed in the meantime.
 */
#include "ui/sheets/claude_access_section.h"

#include <glibmm/markup.h>

#include "agents/claude_access.h"
#include "core/store.h"
#include "ui/sheets/settings_choices.h"
#include "ui/theme/symbols.h"

namespace kv {

using namespace SheetWidgets;

namespace {

Gtk::Box* formRow(const std::string& title) {
    auto* row = hbox(8);
    row->get_style_context()->add_class("form-row");
    if (!title.empty()) row->pack_start(*label(title), Gtk::PACK_SHRINK);
    return row;
}

// Text and address are both escaped because the label parses the result as markup; a bare
// ampersand in either would make it invalid.
Gtk::Label* link(const std::string& text, std::string_view uri) {
    auto* l = label("");
    l->set_markup("<a href=\"" + Glib::Markup::escape_text(std::string(uri)) + "\">" + Glib::Markup::escape_text(text) +
                  "</a>");
    addClasses(*l, {"size-12"});
    return l;
}

}  // namespace

ClaudeAccessSection::ClaudeAccessSection(Store& store) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), store_(store) {
    set_name("claude-access");
    pack_start(*label("Claude-Zugang", {"form-header"}), Gtk::PACK_SHRINK);
    auto* group = vbox(0);
    group->get_style_context()->add_class("form-group");

    auto* nameRow = formRow("Dein Name");
    name_.set_placeholder_text("So sprechen dich die Helfer an");
    name_.set_hexpand(true);
    name_.signal_changed().connect([this] {
        // refresh sets this text too, under the guard; without the test its own write would come
        // back as a user's edit.
        if (guard_.active()) return;
        const std::string text = name_.get_text();
        store_.settings.modify([&](Settings& s) { s.userName = text; });
    });
    nameRow->pack_start(name_, Gtk::PACK_EXPAND_WIDGET);
    group->pack_start(*nameRow, Gtk::PACK_SHRINK);

    auto* modeRow = formRow("Helfer nutzen");
    auto* segments = hbox(0);
    segments->get_style_context()->add_class("linked");
    Gtk::RadioButton::Group modes;
    // The order of the choices matters here: entry 0 labels the subscription button and entry 1
    // the key button, so the list must hold at least two.
    const auto choices = SettingsChoices::access();
    subscription_.set_label(std::string(choices[0].label));
    apiKey_.set_label(std::string(choices[1].label));
    for (auto* b : {&subscription_, &apiKey_}) {
        b->set_group(modes);
        // Without the round indicator the radio buttons look like plain buttons, which the
        // "linked" class joins into one segmented control.
        b->set_mode(false);
        segments->pack_start(*b, Gtk::PACK_SHRINK);
        b->signal_toggled().connect([this, b] {
            // A switch toggles two buttons, the one going off and the one coming on. Only the
            // latter writes, so one click makes one change to the settings.
            if (guard_.active() || !b->get_active()) return;
            const bool useKey = b == &apiKey_;
            store_.settings.modify([&](Settings& s) { s.useAPIKey = useKey; });
        });
    }
    modeRow->pack_start(*spacer(), Gtk::PACK_EXPAND_WIDGET);
    modeRow->pack_start(*segments, Gtk::PACK_SHRINK);
    group->pack_start(*modeRow, Gtk::PACK_SHRINK);

    storedRow_.get_style_context()->add_class("form-row");
    storedRow_.pack_start(*label("API-Schlüssel"), Gtk::PACK_SHRINK);
    storedRow_.pack_start(*spacer(), Gtk::PACK_EXPAND_WIDGET);
    storedRow_.pack_start(*label("Im Schlüsselbund gespeichert", {"muted"}), Gtk::PACK_SHRINK);
    remove_.signal_clicked().connect([this] { removeNow(); });
    storedRow_.pack_start(remove_, Gtk::PACK_SHRINK);
    group->pack_start(storedRow_, Gtk::PACK_SHRINK);

    keyEntryRow_.get_style_context()->add_class("form-row");
    keyEntryRow_.pack_start(*label("API-Schlüssel"), Gtk::PACK_SHRINK);
    keyInput_.set_visibility(false);
    keyInput_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
    keyInput_.set_placeholder_text(std::string(ClaudeAccessForm::keyPlaceholder));
    keyInput_.set_hexpand(true);
    keyInput_.signal_changed().connect([this] { save_.set_sensitive(ClaudeAccessForm::canSave(keyInput_.get_text().raw())); });
    keyEntryRow_.pack_start(keyInput_, Gtk::PACK_EXPAND_WIDGET);
    // The changed handler has not run for the empty field yet, so the button's first state is set
    // by hand.
    save_.set_sensitive(false);
    save_.signal_clicked().connect([this] { saveNow(); });
    keyEntryRow_.pack_start(save_, Gtk::PACK_SHRINK);
    group->pack_start(keyEntryRow_, Gtk::PACK_SHRINK);

    keysLink_ = link("Schlüssel anlegen: " + std::string(ClaudeAccessForm::consoleHost), ClaudeAccessForm::keysPage);
    keysLink_->get_style_context()->add_class("form-row");
    group->pack_start(*keysLink_, Gtk::PACK_SHRINK);

    hint_ = wrapped("", {"size-12", "muted", "form-row"});
    hint_->set_markup("Melde dich einmal im Terminal mit <tt>claude</tt> an (Claude Pro oder Max). "
                      "Kalvorine nutzt diese Anmeldung.");
    group->pack_start(*hint_, Gtk::PACK_SHRINK);

    auto* pathRow = formRow("claude-Programm");
    path_.set_hexpand(true);
    path_.signal_changed().connect([this] {
        if (guard_.active()) return;
        const std::string text = path_.get_text();
        store_.settings.modify([&](Settings& s) { s.claudePath = text; });
    });
    pathRow->pack_start(path_, Gtk::PACK_EXPAND_WIDGET);
    pathRow->pack_start(status_, Gtk::PACK_SHRINK);
    // The found path goes into the settings only; the entry, the status icon and the install link
    // follow when the observer runs refresh.
    search_.signal_clicked().connect([this] {
        const std::string found = ClaudeAccess::detectPath();
        store_.settings.modify([&](Settings& s) { s.claudePath = found; });
    });
    pathRow->pack_start(search_, Gtk::PACK_SHRINK);
    group->pack_start(*pathRow, Gtk::PACK_SHRINK);

    install_ = link("Claude Code installieren", ClaudeAccessForm::installPage);
    install_->get_style_context()->add_class("form-row");
    group->pack_start(*install_, Gtk::PACK_SHRINK);
    noteLabel_ = wrapped("", {"size-12", "rose", "form-row"});
    group->pack_start(*noteLabel_, Gtk::PACK_SHRINK);
    pack_start(*group, Gtk::PACK_SHRINK);

    pack_start(*wrapped("Der Schlüssel bleibt in deinem Schlüsselbund und geht nur an Anthropic. Änderungen gelten für "
                        "neue Gespräche.",
                        {"form-footer"}),
               Gtk::PACK_SHRINK);
    show_all_children();
    // These widgets are shown or hidden by refresh. The flag is set after show_all_children, which
    // still had to show their contents, and keeps a later show_all on a parent from bringing
    // hidden ones back.
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&storedRow_, &keyEntryRow_, keysLink_, hint_, install_,
                                                              noteLabel_})
        w->set_no_show_all(true);

    connections_.add(store_.settings.observe([this] { refresh(); }));
    refresh();
    // Whether a key is stored is asked once; the key itself is never shown.
    spawn([this, alive = std::weak_ptr<bool>(alive_)]() -> Task<void> {
        // Until this answer arrives hasKey_ is empty, and refresh shows neither the stored row nor
        // the entry row.
        const bool stored = (co_await ClaudeAccess::apiKey()).has_value();
        if (alive.expired()) co_return;
        hasKey_ = stored;
        refresh();
    });
}

// The settings outlive this view, and their observer captures this, so it has to be cut off before
// the members go.
ClaudeAccessSection::~ClaudeAccessSection() { connections_.clear(); }

// Brings the widgets in line with the settings, hasKey_ and note_. It may run any number of times,
// so code that changes one of the latter two just calls it afterwards.
void ClaudeAccessSection::refresh() {
    const Settings& s = store_.settings.get();
    guard_.run([&] {
        // Typing leads back here through the settings. The field being typed in then already
        // equals the stored value and is left alone, cursor included; only a change from elsewhere
        // rewrites it.
        if (name_.get_text().raw() != s.userName) name_.set_text(s.userName);
        auto& wanted = s.useAPIKey ? apiKey_ : subscription_;
        // The group switches the other button off by itself; both toggled signals fall within the
        // guard.
        if (!wanted.get_active()) wanted.set_active(true);
        if (path_.get_text().raw() != s.claudePath) path_.set_text(s.claudePath);
    });
    // hasKey_ has three states, and an empty optional equals neither true nor false. In key mode,
    // true shows the stored row, false the entry row, and empty hides both; in subscription mode
    // both stay hidden.
    storedRow_.set_visible(s.useAPIKey && hasKey_ == true);
    keyEntryRow_.set_visible(s.useAPIKey && hasKey_ == false);
    keysLink_->set_visible(s.useAPIKey);
    hint_->set_visible(!s.useAPIKey);
    // Checked anew on each refresh, so the icon, its tooltip and the install link follow the path
    // while it is being typed.
    found_ = ClaudeAccessForm::found(s.claudePath);
    Symbols::set(status_, found_ ? "checkmark.circle.fill" : "exclamationmark.triangle.fill", 14);
    auto style = status_.get_style_context();
    // Style classes add up, so the opposite colour is taken off first; otherwise a path that turns
    // from missing to found would carry both.
    style->remove_class(found_ ? "rose" : "leaf");
    style->add_class(found_ ? "leaf" : "rose");
    status_.set_tooltip_text(found_ ? "Gefunden" : "Nicht gefunden – Claude Code installieren oder Pfad anpassen");
    install_->set_visible(!found_);
    noteLabel_->set_text(note_.value_or(""));
    noteLabel_->set_visible(note_.has_value());
}

void ClaudeAccessSection::saveNow() {
    // The method is public and can be called while the button is insensitive, so the condition is
    // tested again.
    if (!ClaudeAccessForm::canSave(keyInput_.get_text().raw())) return;
    std::string typed = keyInput_.get_text();
    spawn([this, typed = std::move(typed), alive = std::weak_ptr<bool>(alive_)]() mutable -> Task<void> {
        // The keyring keeps the old key until it has taken the new one.
        const bool ok = co_await ClaudeAccess::setAPIKey(std::move(typed));
        if (alive.expired()) co_return;
        // Success moves the form to the stored row and empties the field. On failure hasKey_ and
        // the typed text stay as they were, so the user can try again under the note.
        if (ok) {
            hasKey_ = true;
            keyInput_.set_text("");
            note_.reset();
        } else {
            note_ = std::string(ClaudeAccessForm::saveFailed);
        }
        refresh();
    });
}

// An empty optional in place of a key asks for its removal. Setting hasKey_ to false then swaps
// the stored row for the entry row in key mode, and a note from an earlier save goes.
void ClaudeAccessSection::removeNow() {
    spawn([this, alive = std::weak_ptr<bool>(alive_)]() -> Task<void> {
        co_await ClaudeAccess::setAPIKey(std::nullopt);
        if (alive.expired()) co_return;
        hasKey_ = false;
        note_.reset();
        refresh();
    });
}

}  // namespace kv
