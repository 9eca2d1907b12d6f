// upload_file: the page's file chooser answered with the file, which the
// page then reads; without a chooser nothing stays armed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/random.h"
#include "core/tab.h"
#include "support/http_server.h"
#include "support/wait.h"
#include "tools/workshop.h"
#include "tools_fixture.h"

namespace kv {
namespace {

using test::waitUntil;

// A file input whose file the page reads into its title, and a button that
// opens no chooser.
constexpr const char* uploadPage = R"(<!doctype html><meta charset=utf-8><title>Hochladen</title>
<style>#datei,#knopf{position:absolute;left:20px;width:300px;height:40px} #datei{top:20px} #knopf{top:90px}</style>
<input id=datei type=file><button id=knopf>Nichts</button>
<script>
datei.addEventListener('change', async () => {
  const f = datei.files[0];
  document.title = f ? f.name + ': ' + await f.text() : 'keine Datei';
});
</script>)";

// Each test begins with a loaded page whose elements are numbered and a background conversation
// that points at its tab.
class UploadToolTest : public test::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        pages.serve("/hochladen", uploadPage);
        session = conversation(/*background=*/true);
        tab = addTab(pages.url("/hochladen"));
        // The tool calls name no tab, so the session has to know which one they mean.
        session->currentTabID.set(tab->id);
        // The look must not come before the page is loaded, or there would be no elements to
        // number. A failed ASSERT in SetUp makes gtest skip the test body.
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Hochladen" && !tab->isLoading.get(); }));
        ASSERT_FALSE(failed(call("look", Json::object(), session)));
    }
    Json upload(Json args) { return call("upload_file", std::move(args), session); }
    // The element number the last look gave the element with this id.
    std::int64_t numberOf(const std::string& id) {
        // The script answers through a callback, so its result is carried in a box on the stack
        // while waitUntil waits for it. The id needs a number from an earlier look; without one
        // the text is no number and stoll throws.
        struct Box {
            bool done = false;
            std::string value;
        } box;
        const std::string script = "document.getElementById('" + id + "').dataset.kv";
        webkit_web_view_evaluate_javascript(
            tab->webView(), script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* b = static_cast<Box*>(data);
                // The finish call returns null if the script failed; otherwise the value belongs
                // to the caller and is released below.
                if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                    g_autofree char* s = jsc_value_to_string(v);
                    b->value = s ? s : "";
                    g_object_unref(v);
                }
                // Set on failure too, so the wait ends without running into its time limit.
                b->done = true;
            },
            &box);
        waitUntil([&] { return box.done; });
        return std::stoll(box.value);
    }

    test::HttpServer pages;
    test::TempDir files;
    std::shared_ptr<ChatSession> session;
    Browser::TabPtr tab;
};

TEST_F(UploadToolTest, ThePageReadsTheChosenFile) {
    test::writeFile(files.path() / "brief.txt", "Hallo aus der Datei");
    // look false is passed on purpose; the three content items expected below show that it has no
    // effect here.
    auto r = upload({{"path", (files.path() / "brief.txt").string()}, {"element", numberOf("datei")}, {"look", false}});
    ASSERT_FALSE(failed(r)) << text(r);
    EXPECT_EQ(text(r), "Datei brief.txt gewählt.");
    ASSERT_EQ(r["content"].size(), 3u) << "a look follows whatever the call says";
    // The page reads the file asynchronously, so its title may follow after the tool has answered.
    // Name and content in it prove that the page got this very file.
    EXPECT_TRUE(waitUntil([&] { return tab->title.get() == "brief.txt: Hallo aus der Datei"; })) << tab->title.get();
    EXPECT_FALSE(tab->pendingUpload);

    // "~/" is the home folder; the answer names the file only.
    const std::string name = "kv-" + secureRandomHex(4) + ".txt";
    const auto home = std::filesystem::path(g_get_home_dir()) / name;
    test::writeFile(home, "aus dem Heimordner");
    // The number is given as text this time and must be accepted like the integer.
    r = upload({{"path", "~/" + name}, {"element", std::to_string(numberOf("datei"))}});
    std::filesystem::remove(home);
    EXPECT_EQ(text(r), "Datei " + name + " gewählt.");
    EXPECT_TRUE(waitUntil([&] { return tab->title.get() == name + ": aus dem Heimordner"; })) << tab->title.get();
}

TEST_F(UploadToolTest, NothingStaysArmed) {
    test::writeFile(files.path() / "brief.txt", "x");
    const std::string file = (files.path() / "brief.txt").string();

    // A click that opens no chooser.
    auto r = upload({{"path", file}, {"element", numberOf("knopf")}});
    EXPECT_FALSE(failed(r));
    EXPECT_EQ(text(r), "Es ging kein Dateiauswahl-Dialog auf – anderes Element (z. B. „Datei auswählen“) probieren.");
    EXPECT_EQ(r["content"].size(), 3u);
    // A file still pending would be handed to whichever chooser the page opens next, long after
    // this call.
    EXPECT_FALSE(tab->pendingUpload);

    struct Case {
        Json args;
        // Empty means that just the failure is checked and the wording left open. Without a path
        // the message ends after the colon, as there is nothing to name.
        std::string answer;
    } refused[] = {
        {{{"element", numberOf("datei")}}, "Datei gibt es nicht: "},
        {{{"path", file + ".fehlt"}, {"element", numberOf("datei")}}, "Datei gibt es nicht: " + file + ".fehlt"},
        {{{"path", file}}, "Ziel fehlt: element oder x/y aus dem letzten look-Bild angeben."},
        {{{"path", file}, {"element", 999}}, ""},
    };
    for (const auto& c : refused) {
        auto answer = upload(c.args);
        EXPECT_TRUE(failed(answer)) << c.args.dump();
        if (!c.answer.empty()) {
            EXPECT_EQ(text(answer), c.answer) << c.args.dump();
        }
        EXPECT_FALSE(tab->pendingUpload) << c.args.dump();
    }
    // The change handler would have replaced the title, so this shows that the file input was
    // never given anything.
    EXPECT_EQ(tab->title.get(), "Hochladen");
}

TEST_F(UploadToolTest, OnlyFilesAndFoldersGoToThePage) {
    // A pipe would hold the page until someone writes to it; a device may
    // never end.
    const auto pipe = files.path() / "rohr";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto link = files.path() / "verweis";
    // The link is an ordinary name for the pipe, so the check has to look at what it leads to.
    std::filesystem::create_symlink(pipe, link);
    for (const std::string& path : {pipe.string(), link.string(), std::string("/dev/zero")}) {
        auto r = upload({{"path", path}, {"element", numberOf("datei")}});
        EXPECT_TRUE(failed(r)) << path;
        // The answer repeats the path as it was given, for the link its own name and not that of
        // the pipe.
        EXPECT_EQ(text(r), "Das ist keine Datei, sondern z. B. eine Pipe oder ein Gerät – nicht hochgeladen: " + path);
        EXPECT_FALSE(tab->pendingUpload) << path;
    }
    // The page goes on answering.
    EXPECT_FALSE(failed(call("look", Json::object(), session)));
    EXPECT_EQ(tab->title.get(), "Hochladen");
    // A folder is handed over as the page's chooser allows it.
    auto r = upload({{"path", files.path().string()}, {"element", numberOf("datei")}});
    EXPECT_FALSE(failed(r)) << text(r);
}

}  // namespace
}  // namespace kv
