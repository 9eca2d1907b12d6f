// The command table in this process, driven over a private session bus: the
// rows whose effect is a flag of the window model, the panel's helper or an
// open confirmation.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "agents/agent_hub.h"
#include "app/test_command.h"
#include "app/test_signals.h"
#include "base/text.h"
#include "core/browser.h"
#include "core/store.h"
#include "support/kalvorine_client.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace kv;

namespace {

// Sender and listener are two connections to one private bus inside the test process, so a command
// changes the very objects the test reads. The fixture does not reset those shared objects; tests
// that need a starting value read it first or bring it about themselves.
class TestCommands : public testing::Test {
protected:
    void SetUp() override {
        bus_ = std::make_unique<kv::test::PrivateBus>(dir_.path());
        GDBusConnection* listening = bus_->connect();
        // The command runs before its text is recorded, so a grown handled_ means the command has
        // returned, not merely that its signal arrived.
        channel_ = std::make_unique<TestSignalChannel>(listening, [this](const std::string& text) {
            runTestCommand(text);
            handled_.push_back(text);
        });
        g_object_unref(listening);
        ASSERT_TRUE(channel_->listening());
        sender_ = bus_->connect();
    }
    void TearDown() override {
        // The channel goes first: its callback writes to handled_, which is declared later and
        // would otherwise be destroyed before it.
        channel_.reset();
        g_dbus_connection_close_sync(sender_, nullptr, nullptr);
        g_object_unref(sender_);
    }

    // Sends the signals and returns once all of them have run.
    void run(std::initializer_list<std::string> signals) {
        // handled_ is never emptied, so the target builds on its present size: after one earlier
        // signal, a call with two waits for 3.
        auto expected = handled_.size() + signals.size();
        for (const auto& s : signals)
            g_dbus_connection_emit_signal(sender_, nullptr, "/de/vep/kalvorine", "de.vep.kalvorine", "test",
                                          g_variant_new("(s)", s.c_str()), nullptr);
        // Emitting only queues the messages; the flush pushes them out before the wait begins.
        g_dbus_connection_flush_sync(sender_, nullptr, nullptr);
        ASSERT_TRUE(kv::test::waitUntil([&] { return handled_.size() == expected; }));
    }

    kv::test::TempDir dir_;
    std::unique_ptr<kv::test::PrivateBus> bus_;
    std::unique_ptr<TestSignalChannel> channel_;
    GDBusConnection* sender_ = nullptr;
    std::vector<std::string> handled_;
};

}  // namespace

TEST_F(TestCommands, PaletteSheetsAndCloseSetTheWindowFlags) {
    auto& b = Browser::shared();
    int changes = 0;
    // Both observers count into the same local variable, so they are disconnected before it goes
    // out of scope.
    auto c1 = b.showPalette.observe([&] { ++changes; });
    auto c2 = b.sheet.observe([&] { ++changes; });

    run({"close"});  // nothing open: nothing changes
    EXPECT_EQ(changes, 0);

    run({"palette", "palette"});
    EXPECT_TRUE(b.showPalette.get());
    EXPECT_EQ(changes, 1);  // repeating is harmless

    struct Case {
        const char* signal;
        Browser::Sheet sheet;
    };
    for (auto c : {Case{"helpers", Browser::Sheet::helpers}, Case{"history", Browser::Sheet::history},
                   Case{"settings", Browser::Sheet::settings}, Case{"passwords", Browser::Sheet::passwords}}) {
        // No close comes between the sheets, so each one has to replace the one before it.
        run({c.signal});
        EXPECT_EQ(b.sheet.get(), c.sheet) << c.signal;
    }
    EXPECT_TRUE(b.showPalette.get());  // a sheet leaves the palette alone

    // One close clears the palette and the sheet together.
    run({"close"});
    EXPECT_FALSE(b.showPalette.get());
    EXPECT_EQ(b.sheet.get(), std::nullopt);
    c1.disconnect();
    c2.disconnect();
}

TEST_F(TestCommands, FindSetsTheTextAndShowsTheBar) {
    auto& b = Browser::shared();
    // Just the one blank after the command word is dropped: of two leading blanks one stays in the
    // text, as does the trailing one.
    run({"find  zwei Wörter "});
    EXPECT_EQ(b.findText.get(), " zwei Wörter ");
    EXPECT_TRUE(b.showFind.get());
    run({"find"});
    EXPECT_EQ(b.findText.get(), "");
    EXPECT_TRUE(b.showFind.get());
}

TEST_F(TestCommands, HelperSwitchesThePanelByExactName) {
    auto& hub = AgentHub::shared();
    // Guards the index 1 below; a fatal check is needed because reading past the end would be
    // undefined.
    ASSERT_GE(hub.helpers->size(), 2u);
    const Helper second = hub.helpers.get()[1];
    const bool panelShown = Store::shared().settings->showAIPanel;

    // Three near misses: the name in lower case, the name with a trailing blank, and no name.
    run({"helper " + lowercased(second.name), "helper " + second.name + " ", "helper"});
    EXPECT_NE(hub.panelSession()->helperID.get(), second.id);  // case and blanks count

    run({"helper " + second.name});
    EXPECT_EQ(hub.panelSession()->helperID.get(), second.id);
    // Switching the helper leaves the setting for showing the panel as it was.
    EXPECT_EQ(Store::shared().settings->showAIPanel, panelShown);
}

TEST_F(TestCommands, StopEndsTheRunningPanelTurn) {
    auto panel = AgentHub::shared().panelSession();
    auto before = panel->messages->size();
    run({"stop"});  // not running: nothing
    EXPECT_EQ(panel->messages->size(), before);

    // Set by hand with no turn behind it: stop goes by this flag, clears it and adds one message.
    panel->isRunning.set(true);
    run({"stop"});
    EXPECT_FALSE(panel->isRunning.get());
    // Fatal, so that back() is not called on an empty list.
    ASSERT_EQ(panel->messages->size(), before + 1);
    EXPECT_EQ(panel->messages->back().text, "Angehalten.");
}

TEST_F(TestCommands, AblehnenAndErlaubenAnswerTheOpenConfirmation) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window);
    std::vector<int> answers;
    // A confirmation with the buttons "Ablehnen" and "Auftrag starten", in
    // that order, and the given responses.
    auto confirm = [&](int first, int second) {
        GtkWidget* alert = gtk_message_dialog_new(GTK_WINDOW(window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                                  GTK_BUTTONS_NONE, "Auftrag starten?");
        gtk_dialog_add_button(GTK_DIALOG(alert), "Ablehnen", first);
        gtk_dialog_add_button(GTK_DIALOG(alert), "Auftrag starten", second);
        // The lambda captures nothing, as a C callback requires, and gets the answers through the
        // data pointer. Destroying the dialog here leaves no old confirmation open for the next
        // round.
        g_signal_connect(alert, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                             static_cast<std::vector<int>*>(data)->push_back(response);
                             gtk_widget_destroy(GTK_WIDGET(d));
                         }),
                         &answers);
        gtk_widget_show_all(alert);
    };

    run({"erlauben", "ablehnen"});  // no confirmation open: nothing
    EXPECT_TRUE(answers.empty());

    struct Case {
        const char* signal;
        bool allows;
    };
    // The same buttons under two numberings, so an answer cannot rest on one fixed pair of
    // response values.
    for (auto buttons : {std::pair{alertFirstButtonResponse, alertSecondButtonResponse},
                         std::pair{int(GTK_RESPONSE_REJECT), int(GTK_RESPONSE_ACCEPT)}}) {
        for (auto c : {Case{"erlauben", true}, Case{"ablehnen", false},
                       Case{"erlauben bitte", false},  // only the bare word allows
                       Case{"  erlauben", false}, Case{"ablehnen jetzt", false}}) {
            answers.clear();
            confirm(buttons.first, buttons.second);
            run({c.signal});
            // Comparing the whole list also proves that the dialog answered exactly once. With
            // GTK's pair, "erlauben" gives {-3} and "ablehnen jetzt" gives {-2}.
            EXPECT_EQ(answers, std::vector<int>{c.allows ? buttons.second : buttons.first}) << c.signal;
        }
    }
    gtk_widget_destroy(window);
}
