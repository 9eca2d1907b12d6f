#include "ui/sheets/settings_view.h"

#include <gtkmm/scrolledwindow.h>

#include "core/adblock.h"
#include "core/browser.h"
#include "core/store.h"
#include "ui/sheets/claude_access_section.h"
#include "ui/sheets/default_browser.h"
#include "ui/sheets/settings_choices.h"

namespace kv {

using namespace SheetWidgets;

namespace {

Gtk::Box* formRow(const std::string& title, Gtk::Widget& control) {
    auto* row = hbox(8);
    row->get_style_context()->add_class("form-row");
    row->pack_start(*label(title), Gtk::PACK_SHRINK);
    row->pack_start(*spacer(), Gtk::PACK_EXPAND_WIDGET);
    control.set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(control, Gtk::PACK_SHRINK);
    return row;
}

}  // namespace

SettingsView::SettingsView(SheetModels models)
    : SheetFrame("Einstellungen", 560, 600), models_(models), shownAdblock_(models.store.settings->adblock) {
    set_name("settings-view");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    auto* form = vbox(18);
    pad(*form, 20);
    claude_ = Gtk::make_managed<ClaudeAccessSection>(models_.store);
    form->pack_start(*claude_, Gtk::PACK_SHRINK);

    auto* group = vbox(0);
    group->get_style_context()->add_class("form-group");
    for (const auto& e : SettingsChoices::engines())
        engine_.append(std::string(SearchEngines::rawValue(e.value)), std::string(e.label));
    engine_.signal_changed().connect([this] {
        if (guard_.active()) return;
        auto engine = SearchEngines::fromRaw(engine_.get_active_id().raw());
        if (engine) models_.store.settings.modify([&](Settings& s) { s.engine = *engine; });
    });
    group->pack_start(*formRow("Suchmaschine", engine_), Gtk::PACK_SHRINK);

    adblock_.property_active().signal_changed().connect([this] {
        if (guard_.active()) return;
        const bool on = adblock_.get_active();
        models_.store.settings.modify([&](Settings& s) { s.adblock = on; });
    });
    group->pack_start(*formRow("Werbung und Tracker blockieren", adblock_), Gtk::PACK_SHRINK);

    for (const auto& d : SettingsChoices::sleepDelays()) sleep_.append(std::to_string(d.value), std::string(d.label));
    sleep_.signal_changed().connect([this] {
        if (guard_.active() || sleep_.get_active_id().empty()) return;
        const std::int64_t minutes = std::stoll(sleep_.get_active_id());
        models_.store.settings.modify([&](Settings& s) { s.hibernateMinutes = minutes; });
    });
    group->pack_start(*formRow("Hintergrund-Tabs schlafen legen nach", sleep_), Gtk::PACK_SHRINK);

    // Nothing is reported, success or not.
    defaultBrowser_.signal_clicked().connect([] { DefaultBrowser::makeDefault(); });
    defaultBrowser_.set_halign(Gtk::ALIGN_START);
    auto* buttonRow = hbox(0);
    buttonRow->get_style_context()->add_class("form-row");
    buttonRow->pack_start(defaultBrowser_, Gtk::PACK_SHRINK);
    group->pack_start(*buttonRow, Gtk::PACK_SHRINK);
    form->pack_start(*group, Gtk::PACK_SHRINK);

    scroller->add(*form);
    scroller->show_all();
    setContent(*scroller);

    connections_.add(models_.store.settings.observe([this] { refresh(); }));
    refresh();
}

SettingsView::~SettingsView() { connections_.clear(); }

void SettingsView::refresh() {
    const Settings& s = models_.store.settings.get();
    guard_.run([&] {
        engine_.set_active_id(std::string(SearchEngines::rawValue(s.engine)));
        if (adblock_.get_active() != s.adblock) adblock_.set_active(s.adblock);
        // A delay written into the file by hand matches no entry.
        if (!sleep_.set_active_id(std::to_string(s.hibernateMinutes))) sleep_.set_active(-1);
    });
    // Every change of the ad blocker, from here or elsewhere, goes to the open pages.
    if (s.adblock != shownAdblock_) {
        shownAdblock_ = s.adblock;
        Adblock::reapply(models_.browser);
    }
}

}  // namespace kv
