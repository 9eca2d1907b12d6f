// The password store on a keyring that takes calls and never answers (as one
// waiting behind an unlock prompt does): every call fails at its time-out and
// the store says so through its flags.
#include <gtest/gtest.h>

#include <chrono>

#include "core/browser.h"
#include "core/passwords.h"
#include "platform/secret_store.h"
#include "support/silent_secret_service.h"
#include "support/test_env.h"

using namespace kv;

TEST(PasswordsOnASilentKeyring, FailuresAreFlagsAndSkippedRows) {
    kv::test::SilentService silent;
    kv::test::BusNameOverride name(silent.name());
    SecretStore keyring(std::chrono::milliseconds(300));
    Passwords store(keyring, nullptr);

    EXPECT_FALSE(runSync(store.save("stumm.test", "ute", "Kv-silent-1", "")));
    runSync(store.reload());
    EXPECT_TRUE(store.entries.get().empty());
    EXPECT_FALSE(runSync(store.password({"stumm.test", "ute", ""})));
    runSync(store.remove({"stumm.test", "ute", ""}));  // reports nothing, must not hang

    kv::test::TempDir dir;
    kv::test::writeFile(dir.path() / "a.csv", "url,username,password\na.test,al,Kv-1\nd.test,du,Kv-2\n");
    EXPECT_EQ(runSync(store.importCSV((dir.path() / "a.csv").string())), (Passwords::ImportResult{0, 0, 2}));
    Browser::shared().sheet.set(std::nullopt);
    runSync(store.importFile((dir.path() / "a.csv").string()));
    EXPECT_EQ(Browser::shared().sheet.get(), Browser::Sheet::passwords);  // the sheet shows the report
    EXPECT_EQ(store.lastReport.get(),
              "Keine Passwörter gefunden – ist das der CSV-Export eines Browsers oder Passwort-Managers?");
    EXPECT_FALSE(runSync(store.authenticate("Passwort für a.test anzeigen")));  // no owner check: never
}
