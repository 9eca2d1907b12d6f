// Adding a typed login and moving an imported CSV file to the Trash.
#include "ui/sheets/login_import.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>

#include "base/random.h"
#include "platform/secret_store.h"
#include "support/silent_secret_service.h"
#include "support/test_env.h"

using namespace kv;

namespace {

// Checks the two helpers behind the passwords sheet without showing it: storing a login typed by
// hand, and moving an imported CSV file to the Trash. Saving runs as a task that runSync() drives
// to its end, against the session's keyring or against a service that never answers, and the
// result says whether the login was stored. Moving the file changes the lastFile and lastReport
// values of the store only when the move succeeds.
TEST(LoginAdding, SavesAsTypedAndNeedsSiteAndPassword) {
    Passwords store(SecretStore::shared(), nullptr);
    const std::string host = "add-" + secureRandomHex(4) + ".kalvorine-test";
    const std::string pass = Passwords::generate(20);

    EXPECT_FALSE(runSync(LoginImport::save(store, {host, "anna", ""})));  // no password
    EXPECT_FALSE(runSync(LoginImport::save(store, {"", "anna", pass})));  // no site
    EXPECT_TRUE(runSync(LoginImport::save(store, {"https://WWW." + host + "/login", "", pass})));
    EXPECT_TRUE(runSync(LoginImport::save(store, {host, "", Passwords::generate(20)})));  // same login: updated
    int rows = 0;
    for (const auto& e : store.entries.get())
        if (e.host == host) {
            ++rows;
            EXPECT_EQ(e.username, "");
        }
    EXPECT_EQ(rows, 1);
    runSync(store.remove({host, "", ""}));
}

TEST(LoginAdding, AKeyringThatFailsReportsIt) {
    // The override sends this keyring to the silent service, so the save can end only through the
    // 300 ms limit given to the store. It then has to return false and not hang.
    test::SilentService silent;
    test::BusNameOverride name(silent.name());
    SecretStore keyring(std::chrono::milliseconds(300));
    Passwords store(keyring, nullptr);
    // The sheet empties its fields only on true, so the typed password stays.
    EXPECT_FALSE(runSync(LoginImport::save(store, {"stumm.test", "ute", Passwords::generate(20)})));
}

class CsvTrash : public testing::Test {
protected:
    Passwords store{SecretStore::shared(), nullptr};
    test::TempDir dir;
    const std::string report = "2 neu, 0 aktualisiert";
};

TEST_F(CsvTrash, AMovedFileIsForgottenAndTheReportSaysSo) {
    // The random name avoids a clash with a file already in the Trash. On a clash the Trash would
    // store the file under another name, and the lookup by file name below would miss it.
    const auto csv = dir.path() / ("export-" + secureRandomHex(4) + ".csv");
    test::writeFile(csv, "url,username,password\n");
    store.lastFile.set(csv.string());
    store.lastReport.set(report);

    EXPECT_TRUE(LoginImport::trashImportedFile(store, csv.string(), report));
    EXPECT_FALSE(std::filesystem::exists(csv));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(g_get_user_data_dir()) / "Trash" / "files" /
                                        csv.filename()));
    EXPECT_EQ(store.lastFile.get(), std::nullopt);
    EXPECT_EQ(store.lastReport.get(), report + " · CSV im Papierkorb");
}

TEST_F(CsvTrash, AFailedMoveKeepsTheFileTheButtonAndTheReport) {
    // The file was never created, so the move has to fail. Both values must then be left exactly
    // as they were, without the suffix about the Trash.
    const auto gone = dir.path() / "schon-weg.csv";
    store.lastFile.set(gone.string());
    store.lastReport.set(report);
    EXPECT_FALSE(LoginImport::trashImportedFile(store, gone.string(), report));
    EXPECT_EQ(store.lastFile.get(), gone.string());
    EXPECT_EQ(store.lastReport.get(), report);
}

}  // namespace
