// The dialog in which the user allows a cluster job: on the main window, with
// the whole command, refusing unless the user starts the job.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "base/task.h"
#include "support/wait.h"
#include "tools_fixture.h"
#include "ui/main_window.h"
#include "ui/vask_confirmation.h"

namespace kv {
namespace {

// Searches depth first, the root included, and returns the first widget with that name, or null.
// The widget stays owned by its container.
GtkWidget* findNamed(GtkWidget* root, const char* name) {
    if (g_strcmp0(gtk_widget_get_name(root), name) == 0) return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = findNamed(GTK_WIDGET(c->data), name);
    // Reached on a hit as well, since the loop ends by its condition and not by a return. Only the
    // list links are freed, not the widgets.
    g_list_free(children);
    return found;
}

// Hidden windows are passed over, so a dialog counts only once it is on screen. The result is null
// when the wait gives up, so callers assert it before use.
GtkWidget* openDialog() {
    GtkWidget* found = nullptr;
    test::waitUntil([&] {
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t; t = t->next)
            if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(t->data)), "vask-confirmation") == 0 &&
                gtk_widget_get_visible(GTK_WIDGET(t->data)))
                found = GTK_WIDGET(t->data);
        g_list_free(tops);
        return found != nullptr;
    });
    return found;
}

// The question runs as a spawned coroutine and writes its answer into the fixture, so a test can
// inspect the open dialog while the answer is still pending.
class VaskConfirmationTest : public test::ToolsTest {
protected:
    // Starts the confirmation; the answer lands in answer.
    void ask(std::string command) {
        // The tests wait for answer to hold a value. One left from an earlier question would end
        // that wait at once, with the wrong answer.
        answer.reset();
        spawn([this, command]() -> Task<void> {
            answer = co_await VaskTools::confirm("Spürnase", "Rechnen", "alpine", command);
        });
    }
    // Empty means not answered yet, which is different from false, a refusal.
    std::optional<bool> answer;
};

TEST_F(VaskConfirmationTest, ShowsTheWholeCommandAndStartsOnlyWhenAllowed) {
    MainWindow& window = mainWindow();
    std::string command;
    // The length is tested before each append, so the loop stops at the first size of 5000 or
    // more: 284 pieces, Zeile 0 to Zeile 283, make 5002 characters.
    for (int i = 0; command.size() < 5000; ++i) command += "echo Zeile " + std::to_string(i) + " && ";
    command += "echo Ende";

    ask(command);
    GtkWidget* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window.gobj()));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    gchar* primary = nullptr;
    gchar* secondary = nullptr;
    GtkMessageType type;
    // g_object_get hands out copies of the strings, which are freed below; the enum is simply
    // written into type.
    g_object_get(dialog, "text", &primary, "secondary-text", &secondary, "message-type", &type, nullptr);
    EXPECT_STREQ(primary, "Spürnase möchte einen Auftrag auf vask starten");
    EXPECT_STREQ(secondary, "„Rechnen“\nBild: alpine\n\nBefehl:");
    EXPECT_EQ(type, GTK_MESSAGE_WARNING);
    g_free(primary);
    g_free(secondary);

    GtkWidget* shown = findNamed(dialog, "vask-befehl");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(gtk_text_view_get_monospace(GTK_TEXT_VIEW(shown)));
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(shown)));
    EXPECT_TRUE(GTK_IS_SCROLLED_WINDOW(gtk_widget_get_parent(shown)));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(shown));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // FALSE leaves out text hidden by a tag, so equality with the command also shows that no part
    // of it is invisible.
    gchar* all = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    EXPECT_EQ(std::string(all), command) << "the user sees every character that will run";
    g_free(all);

    // The buttons, in order; refusing is the default.
    GtkWidget* reject = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_NE(reject, nullptr);
    ASSERT_NE(accept, nullptr);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(reject)), "Ablehnen");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(accept)), "Auftrag starten");
    // The default widget is the one Enter activates, so a hasty Enter refuses.
    EXPECT_TRUE(gtk_widget_has_default(reject));

    gtk_button_clicked(GTK_BUTTON(accept));
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);

    ask("ls");
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT)));
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);

    // Closed without an answer: refused.
    ask("ls");
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // No response button is pressed here. The coroutine must still finish, or answer would stay
    // empty and the wait below would fail.
    gtk_widget_destroy(dialog);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

// The explicit length 25 keeps the NUL in the string: 14 characters before it, the NUL, and 10
// after it. Built from the literal alone, the string would end at 14.
TEST_F(VaskConfirmationTest, ACommandThatCannotBeShownWholeIsRefused) {
    mainWindow();
    // The command box cannot hold a NUL: it would stay empty, while the job
    // would run the part before it.
    ask(std::string("rm -rf ~/daten\0 # harmlos", 25));
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    // Looked at only after the answer is in. Hidden windows count here too, unlike in openDialog.
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next)
        EXPECT_STRNE(gtk_widget_get_name(GTK_WIDGET(t->data)), "vask-confirmation") << "nobody is asked";
    g_list_free(tops);
}

TEST_F(VaskConfirmationTest, WithoutAMainWindowNothingIsAllowed) {
    // The threadsafe style runs the test binary anew for the child, so windows made by earlier
    // tests are not there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a fresh process no main window exists yet.
    EXPECT_EXIT(
        {
            bool allowed = runSync(VaskTools::confirm("Zerla", "T", "alpine", "ls"));
            std::exit(allowed ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kv
