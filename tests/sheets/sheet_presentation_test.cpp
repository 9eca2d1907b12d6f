// The sheets over the main window, opened and closed from the test channel,
// by "Fertig" and by Escape, on the program's shared models.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/test_command.h"
#include "core/browser.h"
#include "support/wait.h"
#include "ui/main_window.h"
#include "ui/sheets/sheet_frame.h"

using namespace kv;

namespace {

MainWindow& theMainWindow() {
    static MainWindow* window = [] {
        auto* w = new MainWindow();
        w->presentToFront();
        return w;
    }();
    return *window;
}

// The visible window over the main window, if any.
GtkWindow* sheetWindow() {
    GtkWindow* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next) {
        auto* w = GTK_WINDOW(t->data);
        if (gtk_window_get_transient_for(w) == GTK_WINDOW(theMainWindow().gobj()) && gtk_widget_get_visible(GTK_WIDGET(w)))
            found = w;
    }
    g_list_free(tops);
    return found;
}

SheetFrame* frameOf(GtkWindow* window) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    return child ? dynamic_cast<SheetFrame*>(Glib::wrap(child)) : nullptr;
}

void pressKey(GtkWindow* window, guint keyval) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
    event->key.keyval = keyval;
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    gtk_widget_event(GTK_WIDGET(window), event);
    gdk_event_free(event);
}

TEST(SheetPresentation, EachSheetOpensFromItsTestCommandAtItsSize) {
    theMainWindow();
    struct Case {
        const char* command;
        Browser::Sheet sheet;
        const char* title;
        int width, height;
    } cases[] = {
        {"helpers", Browser::Sheet::helpers, "Helfer & Auslöser", 860, 620},
        {"history", Browser::Sheet::history, "Verlauf", 760, 560},
        {"settings", Browser::Sheet::settings, "Einstellungen", 560, 600},
        {"passwords", Browser::Sheet::passwords, "Passwörter", 760, 600},
    };
    for (const auto& c : cases) {
        runTestCommand(c.command);
        EXPECT_EQ(Browser::shared().sheet.get(), c.sheet) << c.command;
        GtkWindow* window = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (window = sheetWindow()) != nullptr; })) << c.command;
        EXPECT_TRUE(gtk_window_get_modal(window));
        EXPECT_FALSE(gtk_window_get_resizable(window));
        EXPECT_STREQ(gtk_window_get_title(window), c.title);
        SheetFrame* frame = frameOf(window);
        ASSERT_NE(frame, nullptr) << c.command;
        EXPECT_EQ(frame->title(), c.title);
        EXPECT_EQ(gtk_window_get_default_widget(window), GTK_WIDGET(frame->doneButton().gobj()));
        ASSERT_TRUE(test::waitUntil([&] { return frame->get_allocated_width() == c.width; })) << c.command;
        EXPECT_EQ(frame->get_allocated_height(), c.height) << c.command;

        runTestCommand("close");
        EXPECT_EQ(Browser::shared().sheet.get(), std::nullopt);
        EXPECT_TRUE(test::waitUntil([] { return sheetWindow() == nullptr; })) << c.command;
    }
}

TEST(SheetPresentation, FertigAndEscapeCloseAndTheSheetOpensAgainAtOnce) {
    theMainWindow();
    runTestCommand("history");
    GtkWindow* window = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (window = sheetWindow()) != nullptr; }));
    frameOf(window)->doneButton().clicked();
    EXPECT_EQ(Browser::shared().sheet.get(), std::nullopt);
    EXPECT_TRUE(test::waitUntil([] { return sheetWindow() == nullptr; }));

    runTestCommand("history");  // at once, the same sheet again
    ASSERT_TRUE(test::waitUntil([&] { return (window = sheetWindow()) != nullptr; }));
    pressKey(window, GDK_KEY_Escape);
    EXPECT_EQ(Browser::shared().sheet.get(), std::nullopt);
    EXPECT_TRUE(test::waitUntil([] { return sheetWindow() == nullptr; }));

    // Another sheet replaces the shown one.
    runTestCommand("settings");
    runTestCommand("passwords");
    ASSERT_TRUE(test::waitUntil([&] {
        window = sheetWindow();
        return window && frameOf(window) && frameOf(window)->title() == "Passwörter";
    }));
    runTestCommand("close");
    EXPECT_TRUE(test::waitUntil([] { return sheetWindow() == nullptr; }));
}

}  // namespace
