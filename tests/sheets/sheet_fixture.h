// Shared set-up of the sheet tests: models of their own on a fresh data
// folder (the passwords on the session's keyring with an owner check that
// answers as the test says), an off-screen window to show a sheet in, and
// lookups of the widgets a user would see.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/offscreenwindow.h>

#include <memory>
#include <string>
#include <vector>

#include "agents/agent_hub.h"
#include "core/browser.h"
#include "core/downloads.h"
#include "core/passwords.h"
#include "core/store.h"
#include "support/owner_auth_double.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "ui/sheets/sheet_models.h"

namespace kv::test {

class SheetTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    SheetModels models() { return SheetModels{*browser, *store, *hub, *passwords, *downloads}; }
    // Shows the view in the off-screen window.
    void show(Gtk::Widget& view);
    static void settle();

    // Visible widgets below root: buttons by their label, labels by text.
    static Gtk::Button* button(Gtk::Widget& root, const std::string& text);
    static std::vector<std::string> labels(Gtk::Widget& root);
    static bool showsLabel(Gtk::Widget& root, const std::string& text);
    static void click(Gtk::Button& b) { b.clicked(); }
    // The question asked before a deletion while it is open, else null.
    static Gtk::Window* question();
    // Its texts: the question and the line below it.
    static std::vector<std::string> questionTexts();
    // Answers it with a key (Return: the default) or a click on its button.
    static void answerWithKey(guint keyval);
    static void answerWith(const std::string& buttonLabel);

    TempDir dir_;
    std::shared_ptr<OwnerAuthDouble> owner = std::make_shared<OwnerAuthDouble>(true);
    std::unique_ptr<Store> store;
    std::unique_ptr<Browser> browser;
    std::unique_ptr<AgentHub> hub;
    std::unique_ptr<Passwords> passwords;
    std::unique_ptr<Downloads> downloads;
    std::unique_ptr<Gtk::OffscreenWindow> window;
};

}  // namespace kv::test
