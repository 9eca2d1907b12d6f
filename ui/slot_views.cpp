/*
 * Builds the views for the window's slots and hands them out as plain Gtk::Widget pointers, so
 * callers need no view's own header. Each function connects its view to the shared models it needs
 * and passes on what the caller supplies. Widgets from make_managed belong to the container they
 * are added to, so callers must not delete them.
 */
#include "ui/slot_views.h"

#include "agents/agent_hub.h"
#include "core/passwords.h"
#include "core/store.h"
#include "ui/assistant/empty_chat.h"
#include "ui/assistant/voice_strip.h"
#include "ui/find_bar.h"
#include "ui/login/login_menu.h"
#include "ui/login/save_banner.h"
#include "ui/palette/palette_view.h"
#include "ui/sidebar/sidebar_view.h"
#include "ui/sheets/sheets.h"
#include "ui/start_page/start_page.h"
#include "voice/speaker.h"
#include "voice/voice.h"

namespace kv::SlotViews {
namespace {

// The initialisers are positional and must follow the field order of WindowModels.
WindowModels shared() { return {Browser::shared(), Store::shared(), AgentHub::shared()}; }

}  // namespace

Gtk::Widget* sidebar() { return Gtk::make_managed<SidebarView>(shared()); }
Gtk::Widget* palette() { return Gtk::make_managed<PaletteView>(shared()); }
// Sheets picks the view for the requested kind; sheets take their own model bundle, not
// WindowModels.
Gtk::Widget* sheet(Browser::Sheet which) { return Sheets::make(which, SheetModels::shared()); }
Gtk::Widget* startPage() { return Gtk::make_managed<StartPage>(shared()); }
Gtk::Widget* findBar() { return Gtk::make_managed<FindBar>(Browser::shared()); }

Gtk::Widget* saveBanner(const SavePrompt& prompt) {
    return Gtk::make_managed<SaveBanner>(Browser::shared(), Passwords::shared(), prompt);
}

Gtk::Widget* loginMenu(const std::shared_ptr<BrowserTab>& tab) {
    return Gtk::make_managed<LoginMenu>(Passwords::shared(), tab);
}

Gtk::Widget* downloads() { return Sheets::downloads(SheetModels::shared()); }

Gtk::Widget* emptyChat(const Helper& helper, std::function<void(const std::string&)> ask) {
    return Gtk::make_managed<EmptyChat>(helper, std::move(ask));
}

Gtk::Widget* voiceStrip(const Helper& helper) {
    return Gtk::make_managed<VoiceStrip>(Voice::shared(), Speaker::shared(), helper);
}

}  // namespace kv::SlotViews
