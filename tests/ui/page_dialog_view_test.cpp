// A page's alert, confirm and prompt in the page area of its tab: their
// texts, buttons and answers, shown only while their tab is, and the offer
// to stop the dialogs of a page that asks again at once.
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>

#include <functional>

#include "ui/content_area.h"
#include "ui/page_dialog_view.h"
#include "ui/page_dialogs.h"
#include "ui_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

using Words = std::vector<std::string>;

// Puts a content area into a window and runs scripts in a real page. A script that opens a dialog
// stands still until it is answered, so each test starts the script, works the dialog through the
// widget finders, and then waits for the script's value in a Result.
class PageDialogViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        BrowserTab::dialogPresenter() = presentPageDialog;  // as the program installs it at launch
        server.serve("/seite", "<title>Seite</title>");
        area = Gtk::make_managed<ContentArea>(*browser, *hub);
        host(*area);
    }
    // The presenter is static and outlives the fixture, so it is taken out again; otherwise later
    // tests in the same process would inherit it.
    void TearDown() override {
        BrowserTab::dialogPresenter() = nullptr;
        UiTest::TearDown();
    }

    // Returns only after the load has finished, so a script started next runs in the served page
    // and not in the empty one before it.
    Browser::TabPtr openPage() {
        auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
        tab->load(server.url("/seite"));
        EXPECT_TRUE(waitForLoad(tab->webView()));
        return tab;
    }
    // The page runs the script; its value lands in result once the page has it.
    struct Result {
        bool done = false;
        // Stays empty when the evaluation fails; done is set even then, so a wait ends and the
        // comparison shows the failure.
        std::string json;
    };
    // Returns at once. The callback fills result later from the main loop, which leaves the test
    // free to answer the dialog the script is waiting on.
    static void start(const Browser::TabPtr& tab, const char* script, Result* result) {
        webkit_web_view_evaluate_javascript(
            tab->webView(), script, -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                auto* r = static_cast<Result*>(data);
                if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, nullptr)) {
                    char* json = jsc_value_to_json(v, 0);
                    // undefined has no JSON form, so the conversion gives null for it; this is how
                    // the value of an alert is told apart from the null of a dismissed prompt.
                    r->json = json ? json : "undefined";
                    g_free(json);
                    g_object_unref(v);
                }
                r->done = true;
            },
            result);
    }
    Gtk::Widget* dialog() { return findByName(*area, "page-dialog"); }
    // Being visible is only the widget's own flag. Being mapped also needs its ancestors to be
    // shown, so a dialog inside a hidden page area does not count. Pending work is settled first
    // so that both are current.
    bool showsDialog() {
        settle();
        return dialog() && dialog()->get_visible() && dialog()->get_mapped();
    }
    // A CheckButton is a Button in gtkmm, so the offer to stop dialogs has to be left out by type.
    // The dialog must exist, as it is dereferenced here.
    Gtk::Button* button(const std::string& label) {
        Gtk::Button* found = nullptr;
        walkButtons(*dialog(), [&](Gtk::Button& b) {
            if (!dynamic_cast<Gtk::CheckButton*>(&b) && b.get_label() == label) found = &b;
        });
        return found;
    }
    // Visits the widget itself and then its children. A button is a container too, so the walk
    // also goes on inside buttons.
    template <class F>
    static void walkButtons(Gtk::Widget& w, F&& visit) {
        if (auto* b = dynamic_cast<Gtk::Button*>(&w)) visit(*b);
        if (auto* c = dynamic_cast<Gtk::Container*>(&w))
            for (auto* child : c->get_children()) walkButtons(*child, visit);
    }
    Gtk::CheckButton* stopOffer() {
        Gtk::CheckButton* found = nullptr;
        walkButtons(*dialog(), [&](Gtk::Button& b) {
            if (auto* check = dynamic_cast<Gtk::CheckButton*>(&b)) found = check;
        });
        return found;
    }
    // Finds the first entry whether it is visible or not, so callers check visibility themselves.
    // The lambda calls itself, which is why it is held in a std::function.
    Gtk::Entry* entry() {
        std::function<Gtk::Entry*(Gtk::Widget&)> find = [&](Gtk::Widget& w) -> Gtk::Entry* {
            if (auto* e = dynamic_cast<Gtk::Entry*>(&w)) return e;
            if (auto* c = dynamic_cast<Gtk::Container*>(&w))
                for (auto* child : c->get_children())
                    if (auto* e = find(*child)) return e;
            return nullptr;
        };
        return find(*dialog());
    }

    // Managed by the window it is hosted in; this pointer only borrows it.
    ContentArea* area = nullptr;
};

TEST_F(PageDialogViewTest, EachDialogHasItsTextsButtonsAndAnswers) {
    auto tab = openPage();
    struct Case {
        const char* script;
        Words words;
        const char* press;    // the button pressed, or "Enter" in the field
        const char* typed;    // into the prompt's field, when not null
        // The value as JSON, so a string brings its own quotes: typing Jana gives "Jana" with
        // quotes, while dismissing the prompt gives a bare null.
        const char* answer;
    } cases[] = {
        {"alert('Hallo')", {"127.0.0.1", "Hallo", "OK"}, "OK", nullptr, "undefined"},
        {"confirm('Wirklich?')", {"127.0.0.1", "Wirklich?", "OK", "Abbrechen"}, "OK", nullptr, "true"},
        {"confirm('Wirklich?')", {"127.0.0.1", "Wirklich?", "OK", "Abbrechen"}, "Abbrechen", nullptr, "false"},
        {"prompt('Wie heißt du?', 'Vorgabe')", {"Wie heißt du?", "OK", "Abbrechen"}, "Enter", "Jana", "\"Jana\""},
        {"prompt('Wie heißt du?', 'Vorgabe')", {"Wie heißt du?", "OK", "Abbrechen"}, "OK", nullptr, "\"Vorgabe\""},
        {"prompt('Wie heißt du?')", {"Wie heißt du?", "OK", "Abbrechen"}, "OK", nullptr, "\"\""},
        {"prompt('Wie heißt du?', 'Vorgabe')", {"Wie heißt du?", "OK", "Abbrechen"}, "Abbrechen", "Jana", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.press);
        // A fresh page each time: none offers to stop its dialogs.
        ASSERT_TRUE(tab->webView());
        tab->reload();
        ASSERT_TRUE(waitForLoad(tab->webView()));
        Result result;
        start(tab, c.script, &result);
        ASSERT_TRUE(waitUntil([&] { return showsDialog(); }));
        EXPECT_EQ(labels(*dialog()), c.words);
        const bool prompt = std::string(c.script).starts_with("prompt");
        // An alert or confirm may have no entry at all or a hidden one; both pass. A prompt needs
        // a visible one.
        ASSERT_EQ(entry() != nullptr && entry()->is_visible(), prompt);
        if (prompt) {
            EXPECT_TRUE(entry()->is_focus());
            // With nothing typed the field keeps what the page gave it, so OK answers "Vorgabe",
            // or an empty string when the page gave no default.
            if (c.typed) entry()->set_text(c.typed);
        } else {
            EXPECT_TRUE(button("OK")->is_focus());  // Enter answers OK
        }
        if (std::string(c.press) == "Enter") entry()->activate();
        else button(c.press)->clicked();
        ASSERT_TRUE(waitUntil([&] { return result.done; }));
        EXPECT_EQ(result.json, c.answer);
        EXPECT_FALSE(showsDialog());
        EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(tab->webView())));  // the page has the keys again
    }
}

TEST_F(PageDialogViewTest, ADialogIsShownOnlyWithItsTabAndGoesWithIt) {
    auto other = openPage();
    auto tab = openPage();
    Result result;
    start(tab, "confirm('Noch da?')", &result);
    ASSERT_TRUE(waitUntil([&] { return showsDialog(); }));

    // Another tab: the dialog waits with its tab, which is back when the user is.
    browser->select(other);
    EXPECT_FALSE(showsDialog());
    // The tab holds the open dialog, so it outlasts the view being hidden.
    EXPECT_TRUE(tab->openDialog.get());
    browser->select(tab);
    ASSERT_TRUE(showsDialog());
    EXPECT_EQ(labels(*dialog()), (Words{"127.0.0.1", "Noch da?", "OK", "Abbrechen"}));
    // Switching tabs is not an answer: the script is still held in its confirm.
    EXPECT_FALSE(result.done);

    // Escape dismisses it.
    GdkEvent* escape = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
    escape->key.window = GDK_WINDOW(g_object_ref(window->get_window()->gobj()));
    escape->key.keyval = GDK_KEY_Escape;
    // Goes to the focused widget and then up through its parents, the way a key reaches a handler
    // around the button.
    gtk_window_propagate_key_event(GTK_WINDOW(window->gobj()), &escape->key);
    gdk_event_free(escape);
    ASSERT_TRUE(waitUntil([&] { return result.done; }));
    EXPECT_EQ(result.json, "false");
    EXPECT_FALSE(showsDialog());

    // The tab closed: its dialog goes, dismissed.
    Result closed;
    start(tab, "confirm('Und jetzt?')", &closed);
    ASSERT_TRUE(waitUntil([&] { return showsDialog(); }));
    browser->close(tab);
    EXPECT_FALSE(showsDialog());
    EXPECT_FALSE(tab->openDialog.get());
    EXPECT_EQ(browser->selected(), other);
}

TEST_F(PageDialogViewTest, APageAskingAgainAtOnceMayHaveItsDialogsStopped) {
    auto tab = openPage();
    Result result;
    // The five questions come from one script run, with no pause between an answer and the next
    // question. The script returns a string that is itself JSON, so the result is encoded twice
    // and carries outer quotes.
    start(tab, "const answers = []; for (let i = 1; i <= 5; i++) answers.push(confirm('Frage ' + i)); "
               "JSON.stringify(answers)", &result);
    ASSERT_TRUE(waitUntil([&] { return showsDialog(); }));
    EXPECT_EQ(labels(*dialog()), (Words{"127.0.0.1", "Frage 1", "OK", "Abbrechen"}));
    button("OK")->clicked();
    // The text is compared as well, because a visible dialog alone could still be the one for the
    // question before.
    ASSERT_TRUE(waitUntil([&] { return showsDialog() && tab->openDialog.get()->text == "Frage 2"; }));
    EXPECT_EQ(labels(*dialog()), (Words{"127.0.0.1", "Frage 2", PageDialogView::stopOffer, "OK", "Abbrechen"}));
    ASSERT_TRUE(stopOffer());
    EXPECT_FALSE(stopOffer()->get_active());
    // Not ticked: the next one still asks.
    button("OK")->clicked();
    ASSERT_TRUE(waitUntil([&] { return showsDialog() && tab->openDialog.get()->text == "Frage 3"; }));
    // The tick takes effect with the answer: question 3 still gets its true from OK, then
    // questions 4 and 5 are answered false without a dialog. This gives true three times and false
    // twice.
    stopOffer()->set_active(true);
    button("OK")->clicked();
    ASSERT_TRUE(waitUntil([&] { return result.done; }));
    EXPECT_EQ(result.json, "\"[true,true,true,false,false]\"");
    EXPECT_FALSE(showsDialog());
}

}  // namespace
