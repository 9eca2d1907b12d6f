// The device-owner check: the real dialog under Xvfb and real PAM calls. PAM
// runs through pam_wrapper with a test password database, so no system
// account is touched; that needs a fresh process with the wrapper preloaded.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/passwords.h"
#include "platform/owner_auth.h"
#include "platform/pam_check.h"
#include "platform/secret_store.h"
#include "support/test_env.h"

using namespace kv;

namespace {

const char* const ownerPassword = "Kv-Besitzer-7";

GtkWidget* findDialog() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
        auto* w = GTK_WIDGET(l->data);
        if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(w)) found = w;
    }
    g_list_free(windows);
    return found;
}

void collect(GtkWidget* widget, GType type, std::vector<GtkWidget*>& out) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) out.push_back(widget);
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* l = children; l; l = l->next) collect(GTK_WIDGET(l->data), type, out);
        g_list_free(children);
    }
}

std::string labelsOf(GtkWidget* dialog) {
    std::vector<GtkWidget*> labels;
    collect(dialog, GTK_TYPE_LABEL, labels);
    std::string text;
    for (auto* l : labels) text += std::string(gtk_label_get_text(GTK_LABEL(l))) + "\n";
    return text;
}

// The dialog takes input (it is insensitive while PAM checks).
bool inputReady(GtkWidget* dialog) {
    if (!dialog) return false;
    std::vector<GtkWidget*> entries;
    collect(dialog, GTK_TYPE_ENTRY, entries);
    return !entries.empty() && gtk_widget_get_sensitive(entries[0]);
}

// Asks through the dialog and answers it like a person: each entry of answers
// is typed and confirmed; std::nullopt presses "Abbrechen".
struct Outcome {
    bool result = false;
    std::string texts;  // what the dialog showed before the last answer
};
Outcome ask(OwnerAuth& auth, const std::string& reason, std::vector<std::optional<std::string>> answers) {
    std::optional<bool> result;
    spawn([&]() -> Task<void> { result = co_await auth.authenticate(reason); });
    Outcome outcome;
    for (const auto& answer : answers) {
        GtkWidget* dialog = nullptr;
        iterateMainContextUntil([&] {
            dialog = findDialog();
            return !dialog || result || inputReady(dialog);
        });
        if (!dialog) break;
        outcome.texts = labelsOf(dialog);
        if (!answer) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            continue;
        }
        std::vector<GtkWidget*> entries;
        collect(dialog, GTK_TYPE_ENTRY, entries);
        gtk_entry_set_text(GTK_ENTRY(entries[0]), answer->c_str());
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    // Out of answers: a dialog that still asks is cancelled, so a refusal
    // shows as a failed check, not as a hang.
    iterateMainContextUntil([&] { return result || inputReady(findDialog()); });
    if (!result) gtk_dialog_response(GTK_DIALOG(findDialog()), GTK_RESPONSE_CANCEL);
    iterateMainContextUntil([&] { return result.has_value(); });
    outcome.result = *result;
    return outcome;
}

int failures = 0;
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "unexpected: %s\n", what);
        ++failures;
    }
}

void ownerCheckChild() {
    const std::string user = currentUserName();
    check(!user.empty(), "no user name");
    check(checkAccountPassword(user, ownerPassword), "right password refused");
    check(!checkAccountPassword(user, "falsch"), "wrong password taken");
    check(!checkAccountPassword(user, ""), "empty password taken");
    check(!checkAccountPassword("niemand-" + user, ownerPassword), "another account taken");

    auto auth = OwnerAuth::accountPassword();
    auto ok = ask(*auth, "Passwort für shop.test anzeigen", {std::string(ownerPassword)});
    check(ok.result, "dialog with the right password said no");
    check(ok.texts.find("Passwort für shop.test anzeigen") != std::string::npos, "reason not shown");

    auto retried = ask(*auth, "Passwort für shop.test kopieren", {std::string("falsch"), std::string(ownerPassword)});
    check(retried.result, "a second try with the right password said no");
    check(retried.texts.find("Das Passwort ist falsch.") != std::string::npos, "no word about the wrong password");

    auto wrong = ask(*auth, "Passwort für shop.test kopieren",
                     {std::string("a"), std::string("b"), std::string("c"), std::string(ownerPassword)});
    check(!wrong.result, "three wrong passwords still let the owner in");

    auto cancelled = ask(*auth, "Passwort für shop.test anzeigen", {std::nullopt});
    check(!cancelled.result, "cancelling said yes");
    check(findDialog() == nullptr, "a dialog stayed open");

    // Through the store, as the passwords sheet asks.
    Passwords store(SecretStore::shared(), auth);
    std::optional<bool> viaStore;
    spawn([&]() -> Task<void> { viaStore = co_await store.authenticate("Passwort für bank.test anzeigen"); });
    iterateMainContextUntil([] { return findDialog() != nullptr; });
    gtk_dialog_response(GTK_DIALOG(findDialog()), GTK_RESPONSE_DELETE_EVENT);
    iterateMainContextUntil([&] { return viaStore.has_value(); });
    check(viaStore == false, "closing the dialog said yes");

    std::exit(failures == 0 ? 0 : 1);
}

TEST(OwnerAuth, AccountPasswordDialogCheckedByPam) {
    const char* wrapper = "/usr/lib/x86_64-linux-gnu/libpam_wrapper.so";
    const char* matrix = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";
    ASSERT_TRUE(std::filesystem::exists(wrapper)) << "libpam-wrapper is not installed";
    kv::test::TempDir dir;
    const auto passdb = dir.path() / "passdb";
    kv::test::writeFile(passdb, currentUserName() + ":" + ownerPassword + ":" + pamServiceName + "\n");
    std::string rules;
    for (auto kind : {"auth", "account"})
        rules += std::string(kind) + " required " + matrix + " passdb=" + passdb.string() + "\n";
    kv::test::writeFile(dir.path() / pamServiceName, rules);
    kv::test::writeFile(dir.path() / "other", rules);  // PAM looks for the fallback rules too

    // Only the re-executed child sees these; they are removed again at once.
    g_setenv("LD_PRELOAD", wrapper, TRUE);
    g_setenv("PAM_WRAPPER", "1", TRUE);
    g_setenv("PAM_WRAPPER_SERVICE_DIR", dir.path().c_str(), TRUE);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ownerCheckChild(), testing::ExitedWithCode(0), "");
    g_unsetenv("LD_PRELOAD");
    g_unsetenv("PAM_WRAPPER");
    g_unsetenv("PAM_WRAPPER_SERVICE_DIR");
}

}  // namespace
