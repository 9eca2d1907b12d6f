// Synthesized mouse, wheel and key input reaching real pages, in a tab the
// main window shows and in a tab hosted in the off-screen workshop.
#include <gtest/gtest.h>

#include <utility>

#include <cmath>
#include <limits>
#include <memory>

#include "base/task.h"
#include "base/text.h"
#include "support/http_server.h"
#include "support/wait.h"
#include "tools/input.h"
#include "tools/page_tools.h"
#include "tools/workshop.h"
#include "tools_fixture.h"
#include "ui/main_window.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Every input event the page receives, in order, with what the page knows
// of it; the field, the text area and the second field take keys.
constexpr const char* inputPage = R"(<!doctype html><meta charset="utf-8"><title>Eingabe</title>
<style>body { margin: 0; height: 8000px } input, textarea { position: absolute; left: 20px; width: 300px }
#feld { top: 20px } #zweites { top: 60px } #text { top: 100px; height: 80px }</style>
<input id="feld"><input id="zweites"><textarea id="text"></textarea>
<script>
window.log = [];
for (const type of ["mousemove", "mousedown", "mouseup", "click", "dblclick", "wheel", "keydown", "keyup", "input"])
  addEventListener(type, e => log.push({type, trusted: e.isTrusted, x: e.clientX, y: e.clientY, detail: e.detail,
    buttons: e.buttons, key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, data: e.data}), true);
window.trace = [];
for (const type of ["focus", "blur", "selectionchange", "select", "keydown", "input"])
  addEventListener(type, e => trace.push([type, e.target.id || e.target.nodeName || "window", feld.selectionStart,
    feld.selectionEnd, document.activeElement.id, document.hasFocus(), getSelection().type]), true);
</script>)";

enum class Host { mainWindow, workshop };

std::string hostName(const testing::TestParamInfo<Host>& info) {
    return info.param == Host::mainWindow ? "InTheMainWindow" : "InTheWorkshop";
}

class InputTest : public test::ToolsTest, public testing::WithParamInterface<Host> {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        mainWindow();
        pages.serve("/eingabe", inputPage);
        const bool shown = GetParam() == Host::mainWindow;
        tab = addTab(pages.url("/eingabe"), shown);
        view = Tools::web(*tab);
        ASSERT_EQ(Workshop::windowOf(GTK_WIDGET(view)),
                  shown ? GTK_WIDGET(mainWindow().gobj()) : Workshop::window());
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Eingabe" && !tab->isLoading.get(); }));
        ASSERT_TRUE(waitUntil([&] { return eval("innerHeight").get<double>() == gtk_widget_get_allocated_height(GTK_WIDGET(view)); }));
    }

    // A script's value in the page, as JSON (null when it failed).
    Json eval(const std::string& script) {
        struct Box {
            bool done = false;
            Json value;
        } box;
        webkit_web_view_evaluate_javascript(
            view, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* b = static_cast<Box*>(data);
                if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                    if (char* json = jsc_value_to_json(v, 0)) {
                        b->value = Json::parse(json);
                        g_free(json);
                    }
                    g_object_unref(v);
                }
                b->done = true;
            },
            &box);
        waitUntil([&] { return box.done; });
        return box.value;
    }
    // The logged events of these types, waiting until there are at least n.
    Json events(const std::string& types, std::size_t atLeast = 0) {
        const std::string script = "log.filter(e => " + Json(types).dump() + ".split(' ').includes(e.type))";
        Json found;
        waitUntil([&] {
            found = eval(script);
            return found.size() >= atLeast;
        }, 5s);
        return found;
    }
    // The same, waiting until an event of the last type has been logged.
    Json eventsUntil(const std::string& types, const std::string& last) {
        Json found;
        waitUntil([&] {
            found = events(types);
            return !found.empty() && found.back()["type"] == last;
        }, 5s);
        return found;
    }
    void clearLog() { eval("log.length = 0"); }
    void focusField(const std::string& id) { eval("document.getElementById('" + id + "').focus()"); }
    std::string value(const std::string& id) { return eval("document.getElementById('" + id + "').value").get<std::string>(); }
    // The field's value once the keys sent so far have been handled.
    std::string settledValue(const std::string& id, const std::string& expected) {
        waitUntil([&] { return value(id) == expected; }, 5s);
        return value(id);
    }

    test::HttpServer pages;
    Browser::TabPtr tab;
    WebKitWebView* view = nullptr;
};

TEST_P(InputTest, ClicksAndDrags) {
    runSync(Input::click(view, {150, 240}, 1, 0));
    auto got = events("mousedown mouseup click", 3);
    ASSERT_EQ(got.size(), 3u) << got.dump();
    for (const auto& e : got) {
        EXPECT_TRUE(e["trusted"].get<bool>()) << e.dump();
        EXPECT_EQ(e["x"], 150);
        EXPECT_EQ(e["y"], 240);
        EXPECT_EQ(e["detail"], 1);
        EXPECT_FALSE(e["shift"].get<bool>());
    }
    // The move before the press carries no modifiers; press and release do.
    clearLog();
    runSync(Input::click(view, {400, 300}, 1, Input::shift | Input::command));
    auto moved = events("mousemove", 1);
    ASSERT_FALSE(moved.empty());
    EXPECT_FALSE(moved[0]["shift"].get<bool>());
    EXPECT_FALSE(moved[0]["ctrl"].get<bool>());
    auto clicked = events("click", 1);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_TRUE(clicked[0]["shift"].get<bool>());
    EXPECT_TRUE(clicked[0]["ctrl"].get<bool>()) << "command is Ctrl here";
    EXPECT_FALSE(clicked[0]["alt"].get<bool>());

    // A count below one still clicks once.
    clearLog();
    runSync(Input::click(view, {500, 500}, 0, 0));
    auto once = events("click", 1);
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(once[0]["detail"], 1);

    clearLog();
    runSync(Input::click(view, {200, 400}, 2, 0));
    auto counted = events("mousedown click dblclick", 5);
    std::vector<std::pair<std::string, int>> seen;
    for (const auto& e : counted) seen.emplace_back(e["type"], e["detail"]);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                        {"mousedown", 1}, {"click", 1}, {"mousedown", 2}, {"click", 2}, {"dblclick", 2}}));

    // On a busy machine the pauses between the presses stretch beyond the
    // double-click time; it stays a double click.
    clearLog();
    bool heldUp = false;
    const gulong holdUp = g_signal_connect(view, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, bool* done) {
                                               if (!std::exchange(*done, true)) g_usleep(900 * 1000);
                                               return FALSE;
                                           }),
                                           &heldUp);
    runSync(Input::click(view, {260, 420}, 2, 0));  // away from the last click: a count of its own
    g_signal_handler_disconnect(view, holdUp);
    seen.clear();
    for (const auto& e : events("mousedown click dblclick", 5)) seen.emplace_back(e["type"], e["detail"]);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                        {"mousedown", 1}, {"click", 1}, {"mousedown", 2}, {"click", 2}, {"dblclick", 2}}));

    // A drag holds the button along a straight line.
    clearLog();
    runSync(Input::drag(view, {400, 300}, {680, 440}));
    got = eventsUntil("mousedown mousemove mouseup", "mouseup");
    ASSERT_GE(got.size(), 4u) << got.dump();
    EXPECT_EQ(got.front()["type"], "mousemove");
    EXPECT_EQ(got.front()["buttons"], 0);
    EXPECT_EQ(got[1]["type"], "mousedown");
    EXPECT_EQ(got[1]["x"], 400);
    EXPECT_EQ(got[1]["y"], 300);
    int held = 0;
    for (const auto& e : got)
        if (e["type"] == "mousemove" && e["buttons"] == 1) {
            ++held;
            EXPECT_NEAR(e["x"].get<double>() - 400, (e["y"].get<double>() - 300) * 2, 2) << e.dump();
        }
    // The engine may merge moves that arrive while the page is busy.
    EXPECT_GE(held, 2);
    EXPECT_LE(held, 14);
    const auto& up = got.back();
    EXPECT_EQ(up["type"], "mouseup");
    EXPECT_EQ(up["x"], 680);
    EXPECT_EQ(up["y"], 440);
    EXPECT_EQ(got[got.size() - 2]["x"], 680) << "the last move lies on the end point";

    // Points that are no numbers send nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    clearLog();
    Input::move(view, {nan, 10});
    runSync(Input::click(view, {10, inf}, 1, 0));
    runSync(Input::scroll(view, {100, 100}, nan));
    runSync(Input::scroll(view, {nan, 100}, 300));
    runSync(Input::drag(view, {10, 10}, {-inf, 10}));  // not even its start
    EXPECT_TRUE(events("mousemove mousedown mouseup click wheel").empty()) << events("mousemove mousedown mouseup click wheel").dump();
}

TEST_P(InputTest, WheelStepsScrollTheirDistance) {
    eval("scrollTo(0, 3000)");
    struct Case {
        double dy;
        int steps;
    } cases[] = {{640, 5}, {-300, 2}, {100, 1}, {359, 2}, {0, 1}};
    for (const auto& c : cases) {
        const double before = eval("scrollY").get<double>();
        clearLog();
        runSync(Input::scroll(view, {600, 400}, c.dy));
        // The steps add up to the distance; the engine rounds what each one
        // scrolls: at most a point per step is lost or won.
        const double wanted = before + c.dy;
        waitUntil([&] { return std::abs(eval("scrollY").get<double>() - wanted) <= c.steps; }, 5s);
        // The engine animates the scroll: the next case starts where it rests.
        waitUntil([&] {
            const double now = eval("scrollY").get<double>();
            test::pump(50ms);
            return eval("scrollY").get<double>() == now;
        }, 5s);
        EXPECT_NEAR(eval("scrollY").get<double>(), wanted, c.steps) << "dy " << c.dy;
        if (c.dy == 0) continue;  // the engine keeps a wheel that moves nothing from the page
        auto wheels = events("wheel", std::size_t(c.steps));
        EXPECT_EQ(wheels.size(), std::size_t(c.steps)) << "dy " << c.dy;
        for (const auto& e : wheels) EXPECT_TRUE(e["trusted"].get<bool>());
    }
}

TEST_P(InputTest, TypingAndKeys) {
    focusField("feld");
    // Letters the keyboard has and has not, a letter with a combining
    // accent, an emoji of one code point and a family of several.
    const std::string text = "Grüße, ÄÖÜ ß 😀 e\xCC\x81 👨‍👩‍👧!";
    runSync(Input::type(view, text, 2));
    EXPECT_EQ(settledValue("feld", text), text);
    auto keys = events("keydown");
    EXPECT_EQ(keys.size(), graphemeCount(text)) << "one key per character";
    auto inputs = events("input");
    ASSERT_FALSE(inputs.empty());
    for (const auto& e : inputs) EXPECT_TRUE(e["trusted"].get<bool>()) << e.dump();
    bool familyWhole = false;
    for (const auto& e : inputs) familyWhole |= e["data"] == "👨‍👩‍👧";
    EXPECT_TRUE(familyWhole) << inputs.dump();

    // Nothing to type sends nothing.
    clearLog();
    runSync(Input::type(view, "", 18));
    EXPECT_TRUE(events("keydown keyup input").empty());

    focusField("text");
    runSync(Input::type(view, "ab\ncd", 2));
    EXPECT_EQ(settledValue("text", "ab\ncd"), "ab\ncd") << "a line feed is Enter";
    EXPECT_TRUE(runSync(Input::press(view, "Backspace")));
    EXPECT_TRUE(runSync(Input::press(view, "arrowleft")));
    EXPECT_TRUE(runSync(Input::press(view, " ARROWUP ")));
    runSync(Input::type(view, "X", 2));
    EXPECT_EQ(settledValue("text", "Xab\nc"), "Xab\nc");
    EXPECT_TRUE(runSync(Input::press(view, "end")));
    EXPECT_TRUE(runSync(Input::press(view, "Enter")));
    EXPECT_EQ(settledValue("text", "Xab\n\nc"), "Xab\n\nc");

    focusField("feld");
    EXPECT_TRUE(runSync(Input::press(view, "tab")));
    EXPECT_TRUE(waitUntil([&] { return eval("document.activeElement.id") == "zweites"; }, 5s));
    EXPECT_TRUE(runSync(Input::press(view, "shift+tab")));
    EXPECT_TRUE(waitUntil([&] { return eval("document.activeElement.id") == "feld"; }, 5s));

    // Key input first takes the window's focus away from wherever it was,
    // even for a press that names no key.
    focusField("zweites");
    GtkWindow* window = GTK_WINDOW(Workshop::windowOf(GTK_WIDGET(view)));
    gtk_window_set_focus(window, nullptr);
    EXPECT_FALSE(runSync(Input::press(view, "shift")));
    EXPECT_EQ(gtk_window_get_focus(window), GTK_WIDGET(view));
    gtk_window_set_focus(window, nullptr);
    runSync(Input::type(view, "!", 2));
    EXPECT_EQ(settledValue("zweites", "!"), "!");
    // The workshop counts as the focused window, as one the user works in
    // would; whether the main window is focused is the desktop's affair.
    if (GetParam() == Host::workshop) {
        EXPECT_TRUE(waitUntil([&] { return eval("document.hasFocus()") == true; }, 5s));
    }
}

TEST_P(InputTest, AnEditingShortcutTheEditorCannotCarryOutIsNotPressed) {
    // Nothing is focused, selected or done yet: there is nothing to cut,
    // paste into or undo; select all always applies.
    eval("document.activeElement.blur(); getSelection().removeAllRanges()");
    clearLog();
    for (const char* combination : {"cmd+x", "cmd+v", "cmd+z"})
        EXPECT_FALSE(runSync(Input::press(view, combination))) << combination;
    EXPECT_TRUE(runSync(Input::press(view, "cmd+a")));
    // An empty field: nothing to copy, cut or undo, but it takes a paste.
    focusField("feld");
    for (const char* combination : {"cmd+c", "cmd+x", "cmd+z"})
        EXPECT_FALSE(runSync(Input::press(view, combination))) << combination;
    EXPECT_TRUE(runSync(Input::press(view, "cmd+v")));
    EXPECT_EQ(events("keydown").size(), 0u) << "none of them is a key";
}

TEST_P(InputTest, ShortcutsAndCombinations) {
    focusField("feld");
    runSync(Input::type(view, "Hallo", 2));
    ASSERT_EQ(settledValue("feld", "Hallo"), "Hallo");
    // The editing shortcuts go as editing commands: no key reaches the page.
    clearLog();
    EXPECT_TRUE(runSync(Input::press(view, "cmd+a")));
    EXPECT_TRUE(runSync(Input::press(view, "Command+C")));
    EXPECT_TRUE(waitUntil([&] { return eval("[feld.selectionStart, feld.selectionEnd]") == Json{0, 5}; }, 5s)) << eval("trace").dump();
    EXPECT_TRUE(runSync(Input::press(view, "arrowright")));
    EXPECT_TRUE(runSync(Input::press(view, "⌘+v")));
    EXPECT_EQ(settledValue("feld", "HalloHallo"), "HalloHallo");
    EXPECT_TRUE(runSync(Input::press(view, "meta+z")));
    EXPECT_EQ(settledValue("feld", "Hallo"), "Hallo");
    EXPECT_TRUE(runSync(Input::press(view, "cmd+a")));
    EXPECT_TRUE(runSync(Input::press(view, "cmd+x")));
    EXPECT_EQ(settledValue("feld", ""), "") << eval("[feld.selectionStart, feld.selectionEnd, document.activeElement.id, document.hasFocus(), getSelection().toString(), log]").dump() << eval("trace").dump();
    for (const auto& e : events("keydown")) EXPECT_NE(e["key"], "Control") << e.dump();
    EXPECT_EQ(events("keydown").size(), 1u) << "only the arrow was a key";

    // Ctrl itself is a key the page sees, and selects all in a field too.
    runSync(Input::type(view, "neu", 2));
    ASSERT_EQ(settledValue("feld", "neu"), "neu");
    clearLog();
    EXPECT_TRUE(runSync(Input::press(view, "ctrl+a")));
    runSync(Input::type(view, "X", 2));
    EXPECT_EQ(settledValue("feld", "X"), "X") << eval("trace").dump();
    auto keys = events("keydown", 1);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys[0]["key"], "a");
    EXPECT_TRUE(keys[0]["ctrl"].get<bool>());

    // Combinations that name no key send nothing.
    eval("feld.value = ''");
    clearLog();
    for (const char* combination : {"cmd", "cmd+", "f5", "up", "", "cmd+a+ ", "shift+alt"})
        EXPECT_FALSE(runSync(Input::press(view, combination))) << combination;
    runSync(Input::press(view, "a+b"));  // the last key wins
    EXPECT_EQ(settledValue("feld", "b"), "b");
    keys = events("keydown");
    ASSERT_EQ(keys.size(), 1u) << keys.dump();
}

INSTANTIATE_TEST_SUITE_P(Hosts, InputTest, testing::Values(Host::mainWindow, Host::workshop), hostName);

}  // namespace
}  // namespace kv
