// The passwords sheet on the session's real keyring: search, the owner check
// before a password shows, deleting, adding with a generated password, and a
// dropped CSV export with its report and the move to the Trash.
#include <glib.h>

#include "base/random.h"
#include "platform/secret_store.h"
#include "sheet_fixture.h"
#include "support/silent_secret_service.h"
#include "ui/sheets/password_rows.h"
#include "ui/sheets/passwords_view.h"

using namespace kv;
using namespace kv::test;

namespace {

// Runs the passwords sheet on the keyring of the session, which may hold logins that are not the
// test's own. Every test login that is stored therefore has a host ending in a random suffix;
// host() builds it, mine() and row() filter the view by it, and TearDown() removes what carries
// it. Clicks start tasks that end later, so tests wait for the visible result, or run the main
// loop for a while where nothing should happen. Copied text goes to a list instead of the
// clipboard.
class PasswordsViewTest : public SheetTest {
protected:
    // Reloads first so that logins the list has not yet picked up are removed too. The loop runs
    // over a copy, because each removal changes the entries. The base class is torn down last,
    // since the passwords are still needed here.
    void TearDown() override {
        runSync(passwords->reload());
        const auto all = passwords->entries.get();
        for (const auto& e : all)
            if (e.host.ends_with(suffix)) runSync(passwords->remove(e));
        SheetTest::TearDown();
    }
    PasswordsView& open() {
        view = Gtk::make_managed<PasswordsView>(models(), [this](const std::string& s) { copied.push_back(s); });
        show(*view);
        return *view;
    }
    std::string host(const std::string& name) const { return name + suffix; }
    // The rows of this test's logins, by host.
    std::vector<const PasswordsView::Row*> mine() const {
        std::vector<const PasswordsView::Row*> out;
        // The results point at the view's own rows, which change with a search, a save or a
        // deletion. Tests look a row up again after each step and do not keep the pointer.
        for (const auto& r : view->rows())
            if (r.entry.host.ends_with(suffix)) out.push_back(&r);
        return out;
    }
    // Gives null when the login has no row, which tests also use to wait for a row to appear or
    // vanish. Anything else must make sure the row exists before using the result.
    const PasswordsView::Row* row(const std::string& name) const {
        for (const auto* r : mine())
            if (r->entry.host == host(name)) return r;
        return nullptr;
    }

    const std::string suffix = "." + secureRandomHex(4) + ".kalvorine-test";
    PasswordsView* view = nullptr;
    std::vector<std::string> copied;
};

// "ANNA.M" finds the user name Anna.Maier whatever the case and leaves one of the two rows. The
// count line stays the same, because it tells how many logins are stored and not how many match.
TEST_F(PasswordsViewTest, SearchFiltersRowsButTheCountIsOfAll) {
    ASSERT_TRUE(runSync(passwords->save(host("bank"), "Anna.Maier", "Kv-1-" + secureRandomHex(3), "Meine Bank")));
    ASSERT_TRUE(runSync(passwords->save(host("shop"), "", "Kv-2-" + secureRandomHex(3), "Laden")));
    auto& v = open();
    const std::string all = PasswordRows::countLine(passwords->entries->size());
    EXPECT_EQ(v.count().get_text(), all);
    ASSERT_EQ(mine().size(), 2u);
    EXPECT_EQ(row("shop")->user->get_text(), "(ohne Benutzername)");
    v.search().set_text("ANNA.M");
    ASSERT_EQ(mine().size(), 1u);
    EXPECT_EQ(mine()[0]->entry.host, host("bank"));
    EXPECT_EQ(v.count().get_text(), all);
    v.search().set_text("Laden");  // the title is not searched
    EXPECT_TRUE(mine().empty());
}

TEST_F(PasswordsViewTest, RevealAndCopyOnlyAfterTheOwnerCheck) {
    const std::string secret = "Kv-" + secureRandomHex(8);
    ASSERT_TRUE(runSync(passwords->save(host("post"), "ida", secret, "")));
    open();
    owner->accept = false;
    click(*row("post")->reveal);
    click(*row("post")->copy);
    pump(std::chrono::milliseconds(200));
    EXPECT_FALSE(row("post")->password->get_visible());
    EXPECT_TRUE(copied.empty());
    // Each press asks with its own reason, for showing and for copying. These two refused requests
    // and the accepted one below make the three expected later, so hiding added none.
    EXPECT_EQ(owner->reasons, (std::vector<std::string>{"Passwort für " + host("post") + " anzeigen",
                                                        "Passwort für " + host("post") + " kopieren"}));

    owner->accept = true;
    click(*row("post")->reveal);
    ASSERT_TRUE(waitUntil([&] { return row("post")->password->get_visible(); }));
    // Compared as a plain bool, so that a failure does not print the password.
    EXPECT_TRUE(row("post")->password->get_text() == secret) << "shown password differs";
    EXPECT_STREQ(row("post")->eye->get_icon_name().c_str(), "view-conceal-symbolic");
    EXPECT_EQ(row("post")->reveal->get_tooltip_text(), std::string(PasswordRows::revealTip));
    click(*row("post")->reveal);  // hidden again without asking
    EXPECT_FALSE(row("post")->password->get_visible());
    EXPECT_EQ(owner->reasons.size(), 3u);

    click(*row("post")->copy);
    ASSERT_TRUE(waitUntil([&] { return !copied.empty(); }));
    EXPECT_TRUE(copied == std::vector<std::string>{secret}) << "copied text differs";
    EXPECT_FALSE(row("post")->password->get_visible());

    click(*row("post")->reveal);  // a new sheet shows it hidden again
    ASSERT_TRUE(waitUntil([&] { return row("post")->password->get_visible(); }));
    // Destroying the GTK widget stands for closing the sheet while a password is visible. The next
    // open() builds a new view over the same models.
    gtk_widget_destroy(GTK_WIDGET(view->gobj()));
    open();
    EXPECT_FALSE(row("post")->password->get_visible());
}

TEST_F(PasswordsViewTest, DeletingRemovesTheRowAtOnceWithoutAsking) {
    ASSERT_TRUE(runSync(passwords->save(host("weg"), "ida", "Kv-" + secureRandomHex(4), "")));
    auto& v = open();
    click(*row("weg")->remove);
    ASSERT_TRUE(waitUntil([&] { return row("weg") == nullptr; }));
    // The count is of every stored login (other test programs add theirs meanwhile).
    EXPECT_EQ(v.count().get_text(), PasswordRows::countLine(passwords->entries->size()));
    // The row could be gone while the login is still stored, so the list of entries is checked as
    // well.
    for (const auto& e : passwords->entries.get()) EXPECT_NE(e.host, host("weg"));
    EXPECT_TRUE(owner->reasons.empty());
}

TEST_F(PasswordsViewTest, AddingWithAGeneratedPasswordEmptiesTheFieldsOnceStored) {
    auto& v = open();
    v.newHost().set_text("https://WWW." + host("neu") + "/login");
    click(v.save());  // no password: nothing, the fields stay
    pump(std::chrono::milliseconds(100));
    EXPECT_EQ(v.newHost().get_text(), "https://WWW." + host("neu") + "/login");
    click(v.generate());
    const std::string first = v.newPass().get_text();
    click(v.generate());
    const std::string generated = v.newPass().get_text();
    // Counted in characters and not in bytes. The two results must differ, and the field keeps the
    // generated text masked.
    EXPECT_EQ(g_utf8_strlen(generated.c_str(), -1), 20);
    EXPECT_NE(generated, first);
    EXPECT_FALSE(v.newPass().get_visibility());
    click(v.save());
    ASSERT_TRUE(waitUntil([&] { return row("neu") != nullptr; }));
    EXPECT_EQ(row("neu")->user->get_text(), "(ohne Benutzername)");
    EXPECT_TRUE(runSync(passwords->password(row("neu")->entry)) == std::optional<std::string>(generated));
    // The row may appear before the save has returned to the sheet, so the emptied field needs a
    // wait of its own. The host field is read right after it without another wait.
    ASSERT_TRUE(waitUntil([&] { return v.newPass().get_text().empty(); }));
    EXPECT_EQ(v.newHost().get_text(), "");
}

TEST_F(PasswordsViewTest, AKeyringThatFailsKeepsTheTypedLogin) {
    SilentService silent;
    BusNameOverride name(silent.name());
    SecretStore stuck(std::chrono::milliseconds(300));
    // Has the same owner check as the other tests but a keyring that gives up after 300 ms. The
    // models are put together anew with it in place of the working one, and the other references
    // are passed on unchanged.
    Passwords failing(stuck, owner);
    SheetModels m = models();
    auto* v = Gtk::make_managed<PasswordsView>(SheetModels{m.browser, m.store, m.hub, failing, m.downloads});
    show(*v);
    v->newHost().set_text("stumm.test");
    click(v->generate());
    const std::string generated = v->newPass().get_text();
    click(v->save());
    pump(std::chrono::milliseconds(800));  // past the keyring's time-out
    EXPECT_EQ(v->newHost().get_text(), "stumm.test");
    EXPECT_TRUE(v->newPass().get_text() == generated) << "the generated password was lost";
}

TEST_F(PasswordsViewTest, ADroppedCSVFileFillsTheKeyringAndShowsTheReport) {
    browser->sheet.set(std::nullopt);
    auto& v = open();
    EXPECT_FALSE(v.reportRow().get_visible());
    TempDir files;
    const auto pdf = files.path() / "liste.pdf";
    // The capital extension must still count as CSV. A drop with the PDF alone is refused, while a
    // mixed drop is accepted and imports the CSV.
    const auto csv = files.path() / "Export.CSV";
    writeFile(pdf, "%PDF");
    writeFile(csv, "url,username,password\nhttps://www." + host("forum") + "/,bert,Kv-a-" + secureRandomHex(3) +
                       "\nhttps://" + host("wiki") + "/,,Kv-b-" + secureRandomHex(3) + "\n");
    EXPECT_FALSE(v.dropFiles({pdf.string()}));  // no CSV file: the drop is refused
    EXPECT_TRUE(v.dropFiles({pdf.string(), csv.string()}));
    ASSERT_TRUE(waitUntil([&] { return v.reportRow().get_visible(); }));
    EXPECT_EQ(v.report().get_text(), std::string("2 neu, 0 aktualisiert"));
    EXPECT_TRUE(v.trash().get_visible());
    // The report can be visible before the list has its new rows, so these get a separate wait.
    ASSERT_TRUE(waitUntil([&] { return row("forum") && row("wiki"); }));
    EXPECT_EQ(row("forum")->user->get_text(), "bert");

    click(v.trash());
    EXPECT_FALSE(std::filesystem::exists(csv));
    EXPECT_EQ(v.report().get_text(), std::string("2 neu, 0 aktualisiert · CSV im Papierkorb"));
    // The button goes with the file it was for, while the report stays to be read.
    EXPECT_FALSE(v.trash().get_visible());
    EXPECT_TRUE(v.reportRow().get_visible());
}

TEST_F(PasswordsViewTest, TheTrashButtonStaysWhenTheMoveFails) {
    auto& v = open();
    // Sets the state that an earlier import would leave, with a path that does not exist, so that
    // the move fails. The sheet is already open and has to show the button from this change alone.
    passwords->lastFile.set("/nicht/da/export.csv");
    passwords->lastReport.set("1 neu, 0 aktualisiert");
    EXPECT_TRUE(v.trash().get_visible());
    click(v.trash());
    EXPECT_EQ(v.report().get_text(), std::string("1 neu, 0 aktualisiert"));
    EXPECT_TRUE(v.trash().get_visible());
}

TEST_F(PasswordsViewTest, CancellingTheFileChooserImportsNothing) {
    // A report from before makes a wrong import visible, since it would be replaced. The response
    // is sent to the dialog directly, as if its cancel button had been pressed.
    passwords->lastReport.set("vorher");
    auto& v = open();
    click(v.importButton());
    ASSERT_NE(v.chooser(), nullptr);
    EXPECT_TRUE(v.chooser()->get_visible());
    v.chooser()->response(Gtk::RESPONSE_CANCEL);
    EXPECT_FALSE(v.chooser()->get_visible());
    pump(std::chrono::milliseconds(100));
    EXPECT_EQ(v.report().get_text(), std::string("vorher"));
}

}  // namespace
