// The test channel's command table, tested in this order; the first match runs.
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "agents/agent_hub.h"
#include "app/test_command.h"
#include "core/browser.h"
#include "core/log.h"
#include "core/store.h"
#include "voice/speaker.h"
#include "voice/voice.h"

namespace kv {
namespace {

// The dialog shown as a sheet over a window (an alert), if any.
GtkDialog* sheetOf(GtkWindow* window, GList* toplevels) {
    for (GList* l = toplevels; l; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        if (GTK_IS_DIALOG(w) && gtk_window_get_transient_for(w) == window && gtk_widget_get_visible(GTK_WIDGET(w)))
            return GTK_DIALOG(w);
    }
    return nullptr;
}

void collectResponses(GtkWidget* widget, GtkDialog* dialog, std::vector<int>& out) {
    if (GTK_IS_BUTTON(widget)) {
        int response = gtk_dialog_get_response_for_widget(dialog, widget);
        if (response != GTK_RESPONSE_NONE) out.push_back(response);
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    struct Walk {
        GtkDialog* dialog;
        std::vector<int>* out;
    } walk{dialog, &out};
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            auto* w = static_cast<Walk*>(data);
            collectResponses(child, w->dialog, *w->out);
        },
        &walk);
}

// Ends the sheet of the first window that has one, as its first or second
// button would. A dialog without that button gets the alert's response code.
void answerSheet(bool second) {
    GList* toplevels = gtk_window_list_toplevels();
    GtkDialog* sheet = nullptr;
    for (GList* l = toplevels; l && !sheet; l = l->next) sheet = sheetOf(GTK_WINDOW(l->data), toplevels);
    g_list_free(toplevels);
    if (!sheet) return;
    std::vector<int> buttons;  // response of each button, in the order they were added
    collectResponses(GTK_WIDGET(sheet), sheet, buttons);
    const std::size_t index = second ? 1 : 0;
    int response = second ? alertSecondButtonResponse : alertFirstButtonResponse;
    if (index < buttons.size()) response = buttons[index];
    gtk_dialog_response(sheet, response);
}

void newBlankTab() {
    // Appended, selected and saved; unlike the menu item, the address field
    // keeps its focus state.
    Browser::shared().newTab(std::nullopt, /*select=*/true, /*after=*/nullptr, /*isPrivate=*/false, nullptr);
}

void addTestTrigger(const std::string& prompt) {
    auto& hub = AgentHub::shared();
    if (hub.helpers->empty()) return;  // a trigger needs a helper to belong to
    auto trigger = Trigger::created(hub.helpers->front().id, "Test-Auslöser", prompt, Trigger::Schedule::every(600));
    hub.triggers.modify([&](std::vector<Trigger>& list) { list.push_back(std::move(trigger)); });
}

void showSheet(std::optional<Browser::Sheet> sheet) { Browser::shared().sheet.set(sheet); }

}  // namespace

void runTestCommand(const std::string& text) {
    const auto [cmd, arg] = TestCommand::split(text);
    auto& browser = Browser::shared();

    if (cmd == "ask") {
        Store::shared().settings.modify([](Settings& s) { s.showAIPanel = true; });
        AgentHub::shared().panelSession()->send(arg, /*includePage=*/true, /*spoken=*/false);
    } else if (cmd == "palette") {
        browser.showPalette.set(true);
    } else if (cmd == "stop") {
        AgentHub::shared().panelSession()->stop();
    } else if (cmd == "sprich") {
        auto& hub = AgentHub::shared();
        Speaker::shared().say(arg, hub.helper(hub.panelSession()->helperID.get()));
    } else if (cmd == "hoertest") {
        // Goes on after the dispatcher returns; a relative path starts at the working folder.
        spawn(Voice::shared().simulate(std::filesystem::absolute(arg)));
    } else if (cmd == "leise") {
        Voice::shared().stop();
    } else if (cmd == "nachreichen") {
        AgentHub::shared().panelSession()->send(arg, /*includePage=*/false, /*spoken=*/false);
    } else if (cmd == "ablehnen" || cmd == "erlauben") {
        // The whole text decides: "erlauben" with an argument refuses.
        answerSheet(/*second=*/text == "erlauben");
    } else if (cmd == "select") {
        if (auto n = parseDecimal(arg); n && *n >= 1) browser.selectIndex(*n);
    } else if (cmd == "close") {
        browser.showPalette.set(false);
        showSheet(std::nullopt);
    } else if (cmd == "helpers") {
        showSheet(Browser::Sheet::helpers);
    } else if (cmd == "history") {
        showSheet(Browser::Sheet::history);
    } else if (cmd == "settings") {
        showSheet(Browser::Sheet::settings);
    } else if (cmd == "passwords") {
        showSheet(Browser::Sheet::passwords);
    } else if (cmd == "new") {
        newBlankTab();
    } else if (cmd == "schlaftakt") {
        if (auto n = parseDecimal(arg); n && *n >= 1 && *n <= 60) browser.setSleepClock(unsigned(*n));
    } else if (cmd == "open") {
        browser.open(arg, /*inNewTab=*/false);
    } else if (cmd == "find") {
        browser.findText.set(arg);
        browser.showFind.set(true);
        browser.find(/*backwards=*/false);
    } else if (cmd == "helper") {
        auto& hub = AgentHub::shared();
        const auto& helpers = hub.helpers.get();
        auto it = std::find_if(helpers.begin(), helpers.end(), [&](const Helper& h) { return h.name == arg; });
        if (it != helpers.end()) hub.switchPanel(it->id);
    } else if (cmd == "trigger") {
        auto& hub = AgentHub::shared();
        const auto& triggers = hub.triggers.get();
        auto it = std::find_if(triggers.begin(), triggers.end(), [&](const Trigger& t) { return t.title == arg; });
        if (it != triggers.end()) hub.run(Trigger(*it));  // a copy: running changes the list
    } else if (cmd == "addtrigger") {
        addTestTrigger(arg);
    } else {
        Log::write("Unbekanntes Testsignal: " + text);
    }
}

}  // namespace kv
