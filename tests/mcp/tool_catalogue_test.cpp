// The browser tool catalogue as "tools/list" sends it.
#include <gtest/gtest.h>

#include <set>

#include "tools/tool_catalogue.h"
#include "tools/vask/vask_tools.h"

namespace kv {
namespace {

const Json& toolNamed(const std::string& name) {
    for (const auto& t : Tools::definitions())
        if (t["name"] == name) return t;
    static const Json none;
    return none;
}

Json props(const std::string& name) { return toolNamed(name)["inputSchema"]["properties"]; }

TEST(ToolCatalogue, HoldsTheThirtyEightToolsInOrder) {
    const std::vector<std::string> expected = {
        "look",          "read_page",      "tabs_list",     "tab_open",        "tab_switch",    "tab_close",
        "navigate",      "history",        "click",         "hover",           "drag",          "type",
        "fill_form",     "select_option",  "press_key",     "scroll",          "find_text",     "wait",
        "wait_for",      "get_links",      "get_tables",    "save_pdf",        "history_search", "bookmarks",
        "clipboard",     "passwords_list", "login_fill",    "password_create", "password_fill", "password_save",
        "run_js",        "download",       "upload_file",   "delegate",        "trigger_create", "trigger_list",
        "remember",      "notify"};
    std::vector<std::string> names;
    for (const auto& t : Tools::definitions()) names.push_back(t["name"]);
    EXPECT_EQ(names, expected);
}

TEST(ToolCatalogue, EverySchemaIsAnObjectWithPropertiesAndRequired) {
    int withoutRequired = 0;
    std::set<std::string> withTab, withLook;
    for (const auto& t : Tools::definitions()) {
        const auto& schema = t["inputSchema"];
        EXPECT_EQ(t.size(), 3u) << t["name"];
        EXPECT_EQ(schema.size(), 3u) << t["name"];
        EXPECT_EQ(schema["type"], "object");
        ASSERT_TRUE(schema["properties"].is_object()) << t["name"];
        ASSERT_TRUE(schema["required"].is_array()) << t["name"];
        for (const auto& r : schema["required"]) EXPECT_TRUE(schema["properties"].contains(r)) << t["name"] << r;
        for (const auto& [key, p] : schema["properties"].items()) {
            static const std::set<std::string> types = {"string", "integer", "number", "boolean", "array"};
            EXPECT_TRUE(types.contains(p["type"].get<std::string>())) << t["name"] << key;
        }
        if (schema["required"].empty()) ++withoutRequired;
        if (schema["properties"].contains("tab")) withTab.insert(t["name"]);
        if (schema["properties"].contains("look")) withLook.insert(t["name"]);
    }
    EXPECT_EQ(withoutRequired, 13);
    EXPECT_TRUE(props("tabs_list").empty());
    EXPECT_TRUE(props("trigger_list").empty());
    for (auto name : {"wait", "history_search", "clipboard", "delegate", "trigger_create", "trigger_list", "remember",
                      "notify", "tabs_list", "tab_open"})
        EXPECT_FALSE(withTab.contains(name)) << name;
    EXPECT_FALSE(withLook.contains("look"));
    EXPECT_EQ(withTab.size(), 28u);
}

TEST(ToolCatalogue, PropertyNamesAndSharedSchemas) {
    EXPECT_TRUE(props("click").contains("modifiers"));
    EXPECT_TRUE(props("read_page").contains("max_chars") && props("read_page").contains("only_elements"));
    EXPECT_TRUE(props("fill_form").contains("submit_element"));
    EXPECT_TRUE(props("scroll").contains("direction"));
    EXPECT_TRUE(props("trigger_create").contains("daily") && props("trigger_create").contains("every_minutes"));
    EXPECT_EQ(props("fill_form")["fields"]["items"]["required"], Json({"element", "text"}));
    EXPECT_EQ(props("history")["action"]["enum"], Json({"back", "forward", "reload"}));
    EXPECT_EQ(props("scroll")["direction"]["enum"], Json({"down", "up", "top", "bottom"}));
    EXPECT_EQ(props("bookmarks")["action"]["enum"], Json({"list", "add"}));
    EXPECT_EQ(toolNamed("password_save")["inputSchema"]["required"], Json({"username", "password"}));
    EXPECT_EQ(props("drag")["to_element"], props("click")["element"]);
    EXPECT_EQ(props("drag")["from_y"],
              Json({{"type", "number"}, {"description", "y im letzten look-Bild (Pixel), statt element"}}));
    EXPECT_EQ(props("navigate")["look"],
              Json({{"type", "boolean"}, {"description", "danach ein Bild der Seite zurückgeben (Standard: true)"}}));
    EXPECT_EQ(props("wait")["seconds"], Json({{"type", "number"}}));
    // Texts with characters beyond ASCII arrive intact.
    EXPECT_EQ(props("scroll")["amount"]["description"], "Pixel, Standard \u2248 eine Bildschirmhöhe");
    EXPECT_EQ(toolNamed("read_page")["description"],
              "Liest Text und alle nummerierten Elemente der ganzen Seite (auch außerhalb des Bildes) \u2013 für "
              "lange Texte und Artikel.");
    EXPECT_EQ(toolNamed("press_key")["description"],
              "Drückt eine echte Taste oder ein Kürzel: Enter, Escape, Tab, Backspace, ArrowDown, PageDown, Space, "
              "cmd+a, shift+tab \u2026");
}

TEST(VaskCatalogue, FiveToolsWithTheirRequiredArguments) {
    std::vector<std::string> names;
    for (const auto& t : VaskTools::definitions()) names.push_back(t["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"status", "auftraege", "log", "ls", "auftrag"}));
    const auto& auftrag = VaskTools::definitions()[4]["inputSchema"];
    EXPECT_EQ(auftrag["required"], Json({"titel", "befehl"}));
    EXPECT_EQ(auftrag["properties"]["bild"]["description"], "Standard python:3.12-slim");
    EXPECT_EQ(VaskTools::definitions()[2]["inputSchema"]["properties"]["zeilen"], Json({{"type", "integer"}}));
    EXPECT_EQ(VaskTools::definitions()[0]["inputSchema"]["required"], Json::array());
}

}  // namespace
}  // namespace kv
