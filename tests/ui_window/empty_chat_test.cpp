#include "ui/assistant/empty_chat.h"

#include "window_fixture.h"

using namespace kv;

namespace {

class EmptyChatTest : public kv::test::WindowTest {};

TEST_F(EmptyChatTest, IntroducesTheHelperAndSendsSuggestions) {
    Helper helper = hub->helpers->front();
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

TEST_F(EmptyChatTest, NoNotesNoLine) {
    Helper helper = hub->helpers->front();
    helper.memory.clear();
    auto* view = Gtk::make_managed<EmptyChat>(helper, [](const std::string&) {});
    host(*view, 392, 800);
    for (const auto& t : labels(*view)) EXPECT_EQ(t.find("Notizen"), std::string::npos);
}

}  // namespace
