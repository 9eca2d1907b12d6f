/*
 * Hosts the view of a conversation that has no messages yet and checks its labels, suggestion
 * buttons, hover background and accessible role. Each test builds the view from a helper and a
 * callback, places it in the fixture's window at 392 × 800, and then reads the widget tree or acts
 * on it. A clicked suggestion hands its text to the callback.
 */
#include "ui/assistant/empty_chat.h"

#include "support/pictures.h"
#include "ui/glowing_mark.h"
#include "ui/theme/theme.h"

#include "window_fixture.h"

using namespace kv;

namespace {

class EmptyChatTest : public kv::test::WindowTest {};

TEST_F(EmptyChatTest, IntroducesTheHelperAndSendsSuggestions) {
    Helper helper = hub->helpers->front();
    // This changes a local copy, so the hub's helper keeps its own notes. The three entries give
    // the 3 in the last label.
    helper.memory = {"a", "b", "c"};
    std::vector<std::string> asked;
    auto* view = Gtk::make_managed<EmptyChat>(helper, [&](const std::string& text) { asked.push_back(text); });
    host(*view, 392, 800);
    auto texts = labels(*view);
    ASSERT_GE(texts.size(), 7u);
    EXPECT_EQ(texts[0], helper.name);
    EXPECT_EQ(texts[1], helper.instructions);
    EXPECT_EQ(texts[2], "Fasse diese Seite zusammen");
    EXPECT_EQ(texts.back(), "Kennt 3 Notizen über dich");

    ASSERT_EQ(view->suggestions().size(), 4u);
    view->suggestions()[3]->clicked();
    EXPECT_EQ(asked, std::vector<std::string>{"Finde drei ähnliche, gute Seiten dazu"});
}

TEST_F(EmptyChatTest, ASuggestionKeepsItsBackgroundUnderThePointer) {
    auto* view = Gtk::make_managed<EmptyChat>(hub->helpers->front(), [](const std::string&) {});
    host(*view, 392, 800);
    auto& row = *view->suggestions()[0];
    // The pointer of the display moves onto the row, as the user's mouse does.
    int x = 0, y = 0;
    row.translate_coordinates(*window, row.get_allocated_width() / 2, row.get_allocated_height() / 2, x, y);
    // The warp takes screen coordinates, so the window's origin is added to the row's position
    // within the window.
    int originX = 0, originY = 0;
    window->get_window()->get_origin(originX, originY);
    GdkDisplay* display = gdk_display_get_default();
    gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), gdk_display_get_default_screen(display),
                    originX + x, originY + y);
    // The crossing event arrives through the display only after the warp; reading the pixel before
    // this state is set would test the row without the pointer.
    ASSERT_TRUE(kv::test::waitUntil([&] { return (row.get_state_flags() & Gtk::STATE_FLAG_PRELIGHT) != 0; }));
    settle();
    // Its padding, left of the symbol, in Theme.bark.
    EXPECT_EQ(kv::test::drawnPixel(row, 5, row.get_allocated_height() / 2), Theme::bark.premultiplied());
}

TEST_F(EmptyChatTest, TheHelpersGlowingMarkIsDecorationOnly) {
    auto* view = Gtk::make_managed<EmptyChat>(hub->helpers->front(), [](const std::string&) {});
    host(*view, 392, 800);
    auto marks = all<GlowingMarkView>(*view);
    ASSERT_EQ(marks.size(), 1u);
    // This role tells assistive technology to pass over the mark.
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(GTK_WIDGET(marks[0]->gobj()))), ATK_ROLE_REDUNDANT_OBJECT);
}

TEST_F(EmptyChatTest, NoNotesNoLine) {
    Helper helper = hub->helpers->front();
    helper.memory.clear();
    auto* view = Gtk::make_managed<EmptyChat>(helper, [](const std::string&) {});
    host(*view, 392, 800);
    for (const auto& t : labels(*view)) EXPECT_EQ(t.find("Notizen"), std::string::npos);
}

}  // namespace
