// Test programs that need the desktop session: GTK is set up inside the
// environment, so listing the tests works without a display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include "support/test_env.h"

namespace {
class GtkEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr))
            GTEST_FAIL() << "no display: run the session tests through scripts/test-session.sh";
        Gtk::Main::init_gtkmm_internals();  // the program's views are gtkmm widgets
    }
};
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kv::test::bindToolLists();
    testing::AddGlobalTestEnvironment(new kv::test::PrivateDirsEnvironment());
    testing::AddGlobalTestEnvironment(new GtkEnvironment());
    return RUN_ALL_TESTS();
}
