// save_pdf: the page's text lands in a PDF in the Downloads folder under a
// file name made from the title, listed as a finished download.
#include <gtest/gtest.h>

#include <cstdio>

#include "base/random.h"
#include "base/text.h"
#include "core/downloads.h"
#include "support/http_server.h"
#include "support/wait.h"
#include "tools/file_move.h"
#include "tools/pdf_tool.h"
#include "tools_fixture.h"

namespace kv {
namespace {

using test::ToolsTest;

// Repeats whole pieces, so a piece of several bytes is never split; a count of 0 gives an empty
// string.
std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// The text pdftotext finds in the file.
std::string pdfText(const std::filesystem::path& file) {
    // The final "-" sends the text to standard output, where the pipe reads it. The quotes hold
    // names with spaces together, such as "Bericht 2.pdf".
    std::string command = "pdftotext -enc UTF-8 '" + file.string() + "' -";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buffer[4096];
    // Reads blocks of up to 4096 bytes until fread returns 0. The length is passed on because the
    // buffer has no terminating null.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
    return out;
}

// Two limits apply to a name, 80 characters and 240 bytes, and the one reached first decides. A
// character here is what a reader sees as one, so a letter with a combining accent counts once.
TEST(PdfName, TitleBecomesAFileName) {
    // Four emoji of 4 bytes and three joiners of 3 bytes make 25. Nine families take 225 bytes and
    // a tenth would reach 250, so the cut falls after nine.
    const std::string family = "👨‍👩‍👧‍👦";  // one character of 25 bytes
    // A slash and each control character become one hyphen. The null is added as a string of its
    // own because it would end a literal early, and the literal is split after \x7f because the
    // following "e" would be read as another hex digit.
    struct Case {
        std::string title, base;
    } cases[] = {
        {"Kontoauszug 03/2026", "Kontoauszug 03-2026"},
        {"a\nb\tc" + std::string(1, '\0') + "d\x7f" "e\u0085f", "a-b-c-d-e-f"},
        {repeat("x", 81), repeat("x", 80)},
        {repeat("ä", 200), repeat("ä", 80)},                 // 160 bytes
        {repeat("e\u0301", 100), repeat("e\u0301", 80)},     // 80 characters of 3 bytes: exactly 240
        {repeat("😀", 100), repeat("😀", 60)},               // 4 bytes each: cut to 240 bytes
        {repeat(family, 20), repeat(family, 9)},             // never inside a character
        {"/", "-"},
    };
    for (const auto& c : cases) {
        auto base = Tools::pdfBaseName(c.title);
        EXPECT_EQ(base, c.base) << c.title;
        // Common file systems allow 255 bytes for a name, so this bound leaves 15 for a number and
        // ".pdf".
        EXPECT_LE(base.size(), 240u);
    }
}

// Numbering starts at 2 and takes the first gap: with the plain name and 3 taken the answer is 2,
// and once 2 is taken as well it is 4.
TEST(PdfName, TheFirstFreeNumberWins) {
    test::TempDir dir;
    auto touch = [&](const std::string& name) { test::writeFile(dir.path() / name, "x"); };
    EXPECT_EQ(Tools::freePdfPath(dir.path(), "Bericht"), dir.path() / "Bericht.pdf");
    touch("Bericht.pdf");
    touch("Bericht 3.pdf");
    EXPECT_EQ(Tools::freePdfPath(dir.path(), "Bericht"), dir.path() / "Bericht 2.pdf");
    touch("Bericht 2.pdf");
    EXPECT_EQ(Tools::freePdfPath(dir.path(), "Bericht"), dir.path() / "Bericht 4.pdf");
    // A folder of that name counts as taken too.
    std::filesystem::create_directory(dir.path() / "Ordner.pdf");
    EXPECT_EQ(Tools::freePdfPath(dir.path(), "Ordner"), dir.path() / "Ordner 2.pdf");
}

// Serves pages, saves them through the tool and deletes the results from the real Downloads folder
// afterwards. A test must put every saved file into made, or it stays in that folder.
class PdfToolTest : public ToolsTest {
protected:
    // Opens the page and waits until it is loaded with its title.
    Browser::TabPtr open(const std::string& path, const std::string& title) {
        auto tab = addTab(pages.url(path));
        // Waits for both conditions, because a title can arrive while the page is still loading.
        // The title also tells the new page from whatever the tab showed before.
        EXPECT_TRUE(test::waitUntil([&] { return tab->title.get() == title && !tab->isLoading.get(); }));
        return tab;
    }
    // The file the result names.
    static std::filesystem::path savedFile(const Json& result) {
        const std::string t = text(result);
        const std::string prefix = "Gespeichert: ";
        // Any other answer, such as an error message, gives an empty path, which then fails the
        // caller's comparison.
        return t.rfind(prefix, 0) == 0 ? std::filesystem::path(t.substr(prefix.size())) : std::filesystem::path();
    }
    void TearDown() override {
        // Removing a path that does not exist is no error, so entries from a failed save do no
        // harm here.
        for (const auto& f : made) std::filesystem::remove(f);
        ToolsTest::TearDown();
    }

    test::HttpServer pages;
    std::vector<std::filesystem::path> made;
    // Parallel tests share the Downloads folder: titles of their own.
    std::string mark = secureRandomHex(4);
};

TEST_F(PdfToolTest, ThePagesTextInAFileNamedAfterItsTitle) {
    const std::string title = "Fahrplan 12/2026 " + mark;
    // The large margin pushes the second paragraph below the first screen, so its text shows
    // whether the whole page was printed.
    pages.serve("/fahrplan", "<title>" + title + "</title><h1>Abfahrt Kalvoringer Straße</h1>"
                             "<p style='margin-top:3000px'>Letzte Seite Zielbahnhof</p>");
    auto tab = open("/fahrplan", title);
    auto s = conversation();
    s->currentTabID.set(tab->id);

    auto r = call("save_pdf", Json::object(), s);
    ASSERT_FALSE(failed(r)) << text(r);
    // The single part is the text; no image of the page is attached to this tool's answer.
    ASSERT_EQ(r["content"].size(), 1u) << "no look follows";
    const auto file = savedFile(r);
    // Noted before the checks, so the file is deleted even when one of them fails.
    made.push_back(file);
    EXPECT_EQ(file, Downloads::userFolder() / ("Fahrplan 12-2026 " + mark + ".pdf"));
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    const std::string content = pdfText(file);
    EXPECT_NE(content.find("Abfahrt Kalvoringer Straße"), std::string::npos) << content;
    EXPECT_NE(content.find("Letzte Seite Zielbahnhof"), std::string::npos) << "the whole page, not the visible part";

    // The newest download stands at the front of the list. The reference is used up before the
    // next save, which puts another row there.
    const auto& row = Downloads::shared().items->front();
    EXPECT_EQ(row.name, file.filename().string());
    EXPECT_EQ(row.file, file);
    EXPECT_EQ(row.progress, 1.0);
    EXPECT_TRUE(row.done);
    EXPECT_FALSE(row.failed);

    // The name is taken now: the next one counts up.
    auto again = call("save_pdf", {{"tab", tab->shortId()}}, s);
    const auto second = savedFile(again);
    made.push_back(second);
    EXPECT_EQ(second, Downloads::userFolder() / ("Fahrplan 12-2026 " + mark + " 2.pdf"));
    EXPECT_TRUE(std::filesystem::is_regular_file(second));
    EXPECT_EQ(Downloads::shared().items->front().file, second);

}

TEST_F(PdfToolTest, ALongUmlautTitleFitsAFileName) {
    // Together with the mark this makes exactly 200 characters, whatever the mark's length. With a
    // mark of 8 there are 192 umlauts and 392 bytes, too many for a file name.
    const int umlauts = 200 - int(mark.size());
    const std::string title = mark + repeat("Ä", umlauts);  // 200 characters, about 400 bytes
    pages.serve("/lang", "<meta charset=utf-8><title>" + title + "</title><p>Umlaute überall");
    auto tab = open("/lang", title);
    auto s = conversation();
    s->currentTabID.set(tab->id);

    auto r = call("save_pdf", Json::object(), s);
    ASSERT_FALSE(failed(r)) << text(r);
    const auto file = savedFile(r);
    made.push_back(file);
    // Dropping 120 of the 200 characters leaves the limit of 80. With a mark of 8 that is 72
    // umlauts and 152 bytes, so the byte limit does not come into play.
    EXPECT_EQ(file.filename().string(), mark + repeat("Ä", umlauts - 120) + ".pdf");
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_NE(pdfText(file).find("Umlaute überall"), std::string::npos);
}

TEST_F(PdfToolTest, APageWithoutATitleIsNotNamedAfterThePageBefore) {
    const std::string title = "Vorher " + mark;
    pages.serve("/vorher", "<title>" + title + "</title><p>vorher");
    // Gives the tab a known title first, so that a leftover one would show up in the file name
    // below.
    auto tab = open("/vorher", title);
    auto s = conversation();
    s->currentTabID.set(tab->id);
    // A local page without a title: named after its file.
    test::TempDir dir;
    const auto page = dir.path() / (mark + "-ohne-titel.html");
    test::writeFile(page, "<p>Seite ohne Titel</p>");
    // Escapes the path as a file address in newly allocated memory, which has to be released with
    // g_free.
    gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
    tab->load(uri);
    g_free(uri);
    // There is no title to wait for, so the address tells the new page from the old one. The
    // loading flag alone could still be false from the page before.
    ASSERT_TRUE(test::waitUntil([&] { return tab->url.get()->ends_with("-ohne-titel.html") && !tab->isLoading.get(); }));

    auto r = call("save_pdf", Json::object(), s);
    ASSERT_FALSE(failed(r)) << text(r);
    const auto file = savedFile(r);
    made.push_back(file);
    // The page's file name is used whole, with its own ending, and ".pdf" is added after it.
    EXPECT_EQ(file.filename().string(), mark + "-ohne-titel.html.pdf");
    EXPECT_NE(pdfText(file).find("Seite ohne Titel"), std::string::npos);
}

// Answers as Linux does when a file system does not support renaming without replacing: -1 with
// EINVAL in errno. This makes the tool take its other way of moving the file.
int cannotRenameWithoutReplacing(const char*, const char*) {
    errno = EINVAL;
    return -1;
}

TEST_F(PdfToolTest, AFileSystemThatCannotRenameWithoutReplacingStillKeepsEveryFile) {
    // Copies the table of calls, since the accessor hands out the shared one and the next line
    // changes it. The copy is written back at the end, so later tests move files with the real
    // calls.
    const auto saved = Tools::moveCallsForTesting();
    Tools::moveCallsForTesting().renameWithoutReplacing = cannotRenameWithoutReplacing;
    const std::string title = "Zweimal " + mark;
    pages.serve("/zweimal", "<title>" + title + "</title><p>Inhalt");
    auto tab = open("/zweimal", title);
    auto s = conversation();
    s->currentTabID.set(tab->id);
    // The same page is saved twice. The second round meets the file of the first and has to move
    // on to " 2" instead of replacing it.
    for (const std::string& name : {title + ".pdf", title + " 2.pdf"}) {
        auto r = call("save_pdf", Json::object(), s);
        ASSERT_FALSE(failed(r)) << text(r);
        made.push_back(savedFile(r));
        EXPECT_EQ(savedFile(r), Downloads::userFolder() / name);
        EXPECT_NE(pdfText(savedFile(r)).find("Inhalt"), std::string::npos);
    }
    Tools::moveCallsForTesting() = saved;
}

}  // namespace
}  // namespace kv
