// The helpers sheet against a real hub: the list, adding, selecting and
// deleting helpers, and edits that reach "helpers.json" at once.
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/switch.h>

#include "agents/skill.h"
#include "core/files.h"
#include "sheet_fixture.h"
#include "support/key_events.h"
#include "ui/sheets/helper_detail.h"
#include "ui/sheets/helper_editor.h"
#include "ui/capitalized.h"
#include "ui/sheets/helper_pages.h"
#include "ui/sheets/trigger_list.h"

using namespace kv;
using namespace kv::test;

namespace {

// Drives the helpers sheet over a real hub and compares the widgets, the hub's lists and the
// stored JSON with one another. Each test calls open() first, which keeps the pointer that
// detail() and the page accessors go through. Input goes in through clicks, typed text and combo
// boxes, or through the hub itself, to show that the sheet follows it in both directions. Hub
// values are read right after an edit, while settle() runs first where rows or pages have to be
// redrawn. storedHelper() closes the circle by reading a helper back from disk.
class HelperEditorTest : public SheetTest {
protected:
    // The sheet is a managed widget, so its container owns it and editor is a plain pointer that
    // is not deleted here. Hub state that decides the opening selection, such as the panel's
    // helper, has to be set before this call.
    HelperEditor& open() {
        editor = Gtk::make_managed<HelperEditor>(models());
        show(*editor);
        return *editor;
    }
    // Needs open() to have run and a helper to be selected: the editor's detail() is null once the
    // selected helper has gone, and this would then dereference null.
    HelperDetail& detail() { return *editor->detail(); }
    // Asks the hub to write pending changes before reading, so the result reflects the latest edit
    // and not an older save. A missing file or an unknown id gives a null Json, which is why a
    // test can use is_object() to prove that a helper was stored. An entry without an id reads as
    // "" and is passed over.
    Json storedHelper(const Uuid& id) {
        hub->persistIfChanged();
        auto file = Files::read("helpers.json");
        if (file)
            for (const auto& h : *file)
                if (h.value("id", "") == id.str()) return h;
        return Json();
    }
    HelperEditor* editor = nullptr;
};

// The third helper is used because a sheet that simply opened on its first row would fail here.
// The panel is switched before open(), since the selection is taken from it at opening.
TEST_F(HelperEditorTest, OpensAtThePanelsHelperOnTheFirstPage) {
    const Helper third = hub->helpers.get()[2];
    hub->switchPanel(third.id);
    auto& e = open();
    EXPECT_EQ(e.selection(), third.id);
    EXPECT_EQ(e.page().get(), 0);
    ASSERT_EQ(e.rows().size(), hub->helpers->size());
    EXPECT_TRUE(e.rows()[2]->get_style_context()->has_class("selected"));
    EXPECT_FALSE(e.rows()[0]->get_style_context()->has_class("selected"));
    EXPECT_EQ(detail().name().get_text(), third.name);
    EXPECT_TRUE(detail().personality().get_visible());
}

// One trigger is enabled and one is not, and the line still says 2, so it counts triggers and not
// active ones. The second helper has none and shows 0, which proves that the count is per helper.
TEST_F(HelperEditorTest, RowLinesCountEveryTriggerOfTheHelper) {
    const Uuid first = hub->helpers.get()[0].id;
    auto off = Trigger::created(first, "Aus", "P", Trigger::Schedule::onLaunch());
    off.enabled = false;
    hub->triggers.set({Trigger::created(first, "An", "P", Trigger::Schedule::onLaunch()), off});
    auto& e = open();
    const Helper h = hub->helpers.get()[0];
    EXPECT_TRUE(showsLabel(*e.rows()[0], capitalizedWords(h.model) + " · 2 Auslöser"));
    EXPECT_TRUE(showsLabel(*e.rows()[1], capitalizedWords(hub->helpers.get()[1].model) + " · 0 Auslöser"));
    hub->triggers.set({});  // the rows follow the hub
    EXPECT_TRUE(showsLabel(*e.rows()[0], capitalizedWords(h.model) + " · 0 Auslöser"));
}

// Page 3 is set first so that the return to page 0 can be seen. Two additions yield two helpers
// with the same name but different ids, appended at the end of the list: with n helpers before,
// they sit at n and n + 1, and the later one is selected.
TEST_F(HelperEditorTest, AddingSelectsTheNewHelperOnItsFirstPage) {
    auto& e = open();
    const auto before = hub->helpers->size();
    e.page().set(3);
    click(e.addButton());
    settle();
    click(e.addButton());
    settle();
    ASSERT_EQ(hub->helpers->size(), before + 2);
    const Helper a = hub->helpers.get()[before], b = hub->helpers.get()[before + 1];
    EXPECT_EQ(a.name, "Neuer Helfer");
    EXPECT_EQ(b.name, "Neuer Helfer");
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(e.selection(), b.id);
    EXPECT_EQ(e.page().get(), 0);
    EXPECT_EQ(detail().helperID(), b.id);
    // Without its own effort, voice and speed it shows the defaults and stores none.
    EXPECT_EQ(detail().effort().get_active_text(), "Gründlich");
    EXPECT_EQ(detail().personality().voice().get_active_text(), "Velantor – ruhig, natürlich");
    EXPECT_EQ(detail().personality().speed().get_active_text(), "normal");
    EXPECT_EQ(hub->helper(b.id).effort, std::nullopt);
    EXPECT_EQ(hub->helper(b.id).speed, std::nullopt);
    EXPECT_TRUE(storedHelper(b.id).is_object());
}

TEST_F(HelperEditorTest, ClickingAnotherRowKeepsThePageAndTheTypedForms) {
    auto& e = open();
    e.page().set(3);
    settle();
    // Kept to compare addresses later: if the editor built a new view for each selection, the
    // half-typed note would be lost with the old one.
    HelperDetail* shown = e.detail();
    shown->memory().newNote().set_text("halb getippt");
    const Helper second = hub->helpers.get()[1];
    click(*e.rows()[1]);
    settle();
    EXPECT_EQ(e.selection(), second.id);
    EXPECT_EQ(e.page().get(), 3);
    EXPECT_EQ(e.detail(), shown);  // the same view, so the form keeps its text
    EXPECT_EQ(shown->helperID(), second.id);
    EXPECT_EQ(shown->memory().newNote().get_text(), "halb getippt");
    EXPECT_TRUE(e.rows()[1]->get_style_context()->has_class("selected"));

    // On the trigger page, another helper shows its own triggers.
    hub->triggers.set({Trigger::created(second.id, "Zweiter", "P", Trigger::Schedule::onLaunch())});
    e.page().set(4);
    settle();
    // The trigger list is a pointer and is checked only after page 4 has been shown and settled,
    // before its rows are read.
    ASSERT_NE(shown->triggers(), nullptr);
    EXPECT_EQ(shown->triggers()->rows().size(), 1u);
    click(*e.rows()[0]);
    settle();
    EXPECT_EQ(shown->triggers()->rows().size(), 0u);
}

TEST_F(HelperEditorTest, DeletingMovesToTheFirstHelperAndNeverTheLast) {
    // A copy, not a reference: it still holds the helpers as they were before the deletion, for
    // comparing sizes and ids afterwards.
    const auto all = hub->helpers.get();
    ASSERT_GE(all.size(), 2u);
    const Helper doomed = all[1];
    // One trigger for each of the two helpers, so the test can tell removal of the deleted
    // helper's triggers from removal of all triggers.
    hub->triggers.set({Trigger::created(all[0].id, "Bleibt", "P", Trigger::Schedule::onLaunch()),
                       Trigger::created(doomed.id, "Geht", "P", Trigger::Schedule::onLaunch())});
    // The new chat makes the second helper the panel's helper, so the sheet opens on it. The
    // session also serves later to show that conversations outlive their helper.
    auto session = hub->newChat(doomed.id);
    auto& e = open();
    HelperDetail* shown = e.detail();
    ASSERT_EQ(e.selection(), doomed.id);
    ASSERT_TRUE(shown->personality().deleteHelper().get_visible());
    // It asks first; Return keeps the helper, Abbrechen being the default.
    click(shown->personality().deleteHelper());
    ASSERT_TRUE(question());
    EXPECT_EQ(questionTexts(), (std::vector<std::string>{"„" + doomed.name + "“ löschen?",
                                                         "Anweisungen, Gedächtnis und Auslöser gehen verloren."}));
    answerWithKey(GDK_KEY_Return);
    EXPECT_FALSE(question());
    ASSERT_EQ(hub->helpers->size(), all.size());
    click(shown->personality().deleteHelper());
    answerWith("Löschen");
    ASSERT_EQ(hub->helpers->size(), all.size() - 1);
    // The keyboard is on the helper list: Space there deletes nothing more.
    ASSERT_FALSE(e.rows().empty());
    EXPECT_TRUE(e.rows()[0]->is_focus());
    // Sent as a real key event to the window, so it reaches whatever widget has the focus. Had the
    // focus stayed on the delete button, Space would press it again and raise a second question.
    pressKey(window->get_window()->gobj(), GDK_KEY_space);
    settle();
    EXPECT_FALSE(question());
    ASSERT_EQ(hub->helpers->size(), all.size() - 1);
    EXPECT_EQ(hub->helpers.get()[0].id, all[0].id);
    ASSERT_EQ(hub->triggers->size(), 1u);
    EXPECT_EQ(hub->triggers.get()[0].title, "Bleibt");
    EXPECT_EQ(hub->session(session->id), session);  // its conversations stay
    EXPECT_EQ(e.selection(), all[0].id);
    EXPECT_EQ(e.detail(), shown);
    EXPECT_EQ(shown->helperID(), all[0].id);

    // With one helper left there is no delete button.
    hub->helpers.set({hub->helpers.get()[0]});
    settle();
    EXPECT_FALSE(e.detail()->personality().deleteHelper().get_visible());
}

// Here the helper vanishes from the hub without the sheet's own delete button. The editor then
// picks no replacement: the detail view is gone, a hint takes its place and no row is marked.
// After its own deletion it moves to the first helper instead.
TEST_F(HelperEditorTest, ASelectionThatIsGoneShowsHelferWaehlen) {
    auto& e = open();
    // The id is copied out of the optional, so the lambda below compares against a value that does
    // not change while helpers are erased.
    const Uuid selected = *e.selection();
    hub->helpers.modify([&](auto& l) { std::erase_if(l, [&](const Helper& h) { return h.id == selected; }); });
    settle();
    EXPECT_EQ(e.detail(), nullptr);
    EXPECT_TRUE(showsLabel(e, "Helfer wählen"));
    for (auto* row : e.rows()) EXPECT_FALSE(row->get_style_context()->has_class("selected"));
}

// The edits are read from the hub with no settle() in between, so each must arrive within the call
// that changes the widget. The name also has to reach two other places at once, the label of the
// conversation button and the row in the list.
TEST_F(HelperEditorTest, HeaderAndPersonalityEditsReachTheHubAndItsFile) {
    auto& e = open();
    auto& d = detail();
    const Uuid id = d.helperID();
    d.name().set_text("Mira");
    EXPECT_EQ(hub->helper(id).name, "Mira");
    EXPECT_EQ(d.personality().startConversation().get_label(), "Gespräch mit Mira beginnen");
    EXPECT_TRUE(showsLabel(*e.rows()[0], "Mira"));
    d.hue().set_value(0.25);
    d.model().set_active_id("haiku");
    d.effort().set_active_id("xhigh");
    d.personality().voice().set_active_id("de_DE-morvane-low");
    d.personality().speed().set_active(0);  // "langsam"
    d.personality().instructions().get_buffer()->set_text("Sei knapp.");
    // Read once after all the edits, which also shows that no edit overwrote the field of an
    // earlier one. The speed entry at index 0 arrives as the number 1.15.
    const Helper h = hub->helper(id);
    EXPECT_DOUBLE_EQ(h.hue, 0.25);
    EXPECT_EQ(h.model, "haiku");
    EXPECT_EQ(h.effort, "xhigh");
    EXPECT_EQ(h.voice, "de_DE-morvane-low");
    EXPECT_EQ(h.speed, 1.15);
    EXPECT_EQ(h.instructions, "Sei knapp.");
    const Json stored = storedHelper(id);
    EXPECT_EQ(stored.value("name", ""), "Mira");
    EXPECT_EQ(stored.value("model", ""), "haiku");
    EXPECT_EQ(stored.value("effort", ""), "xhigh");

    // A stored model outside the table matches no entry.
    hub->update([&] {
        Helper odd = hub->helper(id);
        odd.model = "fremd";
        return odd;
    }());
    EXPECT_EQ(d.model().get_active_row_number(), -1);
}

// The panel is hidden and the sheet marked as open beforehand, so that both changes can be seen.
// The click on the second row makes sure that the conversation goes to the selected helper and not
// to the first.
TEST_F(HelperEditorTest, StartingAConversationClosesTheSheetAndShowsThePanel) {
    store->settings.modify([](Settings& s) { s.showAIPanel = false; });
    browser->sheet.set(Browser::Sheet::helpers);
    auto& e = open();
    const Helper second = hub->helpers.get()[1];
    click(*e.rows()[1]);
    settle();
    // Counted after the selection has settled, so the one extra session can only come from the
    // button.
    const auto sessions = hub->sessions->size();
    click(detail().personality().startConversation());
    EXPECT_EQ(hub->sessions->size(), sessions + 1);
    auto panel = hub->panelSession();
    EXPECT_EQ(panel->helperID.get(), second.id);
    EXPECT_TRUE(panel->messages->empty());
    EXPECT_TRUE(store->settings->showAIPanel);
    EXPECT_EQ(browser->sheet.get(), std::nullopt);
}

TEST_F(HelperEditorTest, SkillsAndCustomSkills) {
    auto& e = open();
    e.page().set(1);
    settle();
    auto& skills = detail().skills();
    const Uuid id = detail().helperID();
    // The helper's skills are cleared so that the exact lists below depend on the switches alone.
    Helper before = hub->helper(id);
    before.skills.clear();
    hub->update(before);
    const auto& table = Skill::all();
    // Switch numbers are positions in Skill::all(). Turning on 3 and then 1 stores the ids in that
    // order, not in table order, and turning 3 off leaves only the id of 1.
    skills.skillSwitch(3).set_active(true);
    skills.skillSwitch(1).set_active(true);
    EXPECT_EQ(hub->helper(id).skills, (std::vector<std::string>{table[3].id, table[1].id}));  // order of switching
    skills.skillSwitch(3).set_active(false);
    EXPECT_EQ(hub->helper(id).skills, std::vector<std::string>{table[1].id});

    click(skills.add());  // without an instruction: nothing
    EXPECT_TRUE(hub->helper(id).customSkills.empty());
    skills.newPrompt().set_text("Nenne immer die Kalorien");
    click(skills.add());
    // Only the instruction was typed, so the skill gets the default name, and the field is emptied
    // once it has been added.
    ASSERT_EQ(hub->helper(id).customSkills.size(), 1u);
    EXPECT_EQ(hub->helper(id).customSkills[0].name, "Fähigkeit");
    EXPECT_EQ(skills.newPrompt().get_text(), "");
    settle();
    EXPECT_TRUE(showsLabel(skills.customRows(), "Nenne immer die Kalorien"));
    // The button is looked up by its empty label, since it shows no text.
    click(*button(skills.customRows(), ""));  // its trash button
    EXPECT_TRUE(hub->helper(id).customSkills.empty());
    EXPECT_EQ(storedHelper(id)["skills"], Json::array({table[1].id}));
}

TEST_F(HelperEditorTest, ToolServersComeFromTheUsersConfigurationEachTime) {
    TempDir home;
    // userConfigPath() gives a reference to a value shared by the whole process. It is pointed at
    // a temporary file here and put back on the last line, so that later tests read the usual path
    // again.
    const std::string saved = ToolServers::userConfigPath();
    ToolServers::userConfigPath() = (home.path() / ".claude.json").string();
    writeFile(home.path() / ".claude.json",
              R"({"mcpServers":{"wetter":{"url":"https://wetter.example/mcp"},"dateien":{"command":"srv","args":["-v"]}}})");
    auto& e = open();
    const Uuid id = detail().helperID();
    Helper plain = hub->helper(id);
    // Starts from no stored choice of servers at all, and every switch must then be off. Switching
    // one on and off again leaves an empty list, which is a different value from no choice.
    plain.servers.reset();
    hub->update(plain);
    e.page().set(2);
    settle();
    auto& page = detail().toolServers();
    std::vector<std::string> ids;
    for (const auto& [server, toggle] : page.switches()) {
        ids.push_back(server);
        EXPECT_FALSE(toggle->get_active());
    }
    // Whether this server exists depends on the machine, so the expectation adapts. When available
    // it comes first, and the configured ones follow by name: the file has "wetter" before
    // "dateien", the page lists "dateien" before "wetter".
    const bool vask = ToolServers::vaskAvailable();
    std::vector<std::string> expected = {"dateien", "wetter"};
    if (vask) expected.insert(expected.begin(), "vask");
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(showsLabel(page, "srv -v"));

    page.switches().back().second->set_active(true);  // "wetter"
    EXPECT_EQ(hub->helper(id).servers, std::vector<std::string>{"wetter"});
    page.switches().back().second->set_active(false);
    EXPECT_EQ(hub->helper(id).servers, std::vector<std::string>{});

    writeFile(home.path() / ".claude.json", R"({"mcpServers":{}})");
    // Leaving the page and coming back is what makes it read the changed file. With no configured
    // servers left, the count is 1 or 0, depending on that same machine check.
    e.page().set(0);
    e.page().set(2);  // drawn anew: the servers are asked for again
    EXPECT_EQ(page.switches().size(), vask ? 1u : 0u);
    ToolServers::userConfigPath() = saved;
}

// Covers both ways to add a note, Return and the button, and the trimming they share. A note of
// blanks alone is refused and stays in the field, while "\t Ich wohne in Frankfurt " is stored
// without its outer blanks. The existing notes are cleared first so that the exact list can be
// compared.
TEST_F(HelperEditorTest, MemoryNotes) {
    auto& e = open();
    e.page().set(3);
    settle();
    auto& memory = detail().memory();
    const Uuid id = detail().helperID();
    Helper plain = hub->helper(id);
    plain.memory.clear();
    hub->update(plain);
    EXPECT_TRUE(memory.empty().get_visible());
    memory.newNote().set_text(" \t ");
    memory.newNote().activate();  // Return
    EXPECT_TRUE(hub->helper(id).memory.empty());
    EXPECT_EQ(memory.newNote().get_text(), " \t ");
    memory.newNote().set_text("\t Ich wohne in Frankfurt ");
    memory.newNote().activate();
    memory.newNote().set_text("Mag Tee");
    click(*button(memory, "Merken"));
    EXPECT_EQ(hub->helper(id).memory, (std::vector<std::string>{"Ich wohne in Frankfurt", "Mag Tee"}));
    EXPECT_EQ(memory.newNote().get_text(), "");
    settle();
    EXPECT_FALSE(memory.empty().get_visible());
    hub->remember("Vom Helfer selbst", id);  // what the helper notes shows at once
    settle();
    EXPECT_TRUE(showsLabel(memory.rows(), "Vom Helfer selbst"));
    // Two typed notes and the one added through the hub make three.
    EXPECT_EQ(storedHelper(id)["memory"].size(), 3u);
}

}  // namespace
