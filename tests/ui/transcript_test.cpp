// The transcript and the Markdown view against a real conversation: rows by
// kind, the thinking row, thumbnails, updates of the changed row only, the
// jump to the end, and links.
#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>

#include "agents/chat_session.h"
#include "support/pictures.h"
#include "ui/assistant/message_list.h"
#include "ui/assistant/message_row.h"
#include "ui/assistant/thumbnail.h"
#include "ui/markdown/markdown_view.h"
#include "ui/markdown/spaced_label.h"
#include "ui_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

// Lays out at once what changed, as the next frame would.
void layOut(MessageList& l) { gtk_container_check_resize(GTK_CONTAINER(l.get_toplevel()->gobj())); }

// Waits until the list has appeared and drawn its jump to the end.
bool drawnAtEnd(MessageList& l) {
    return waitUntil([&] { return l.get_mapped() && !l.holdsEnd() && l.atEnd(); });
}

ChatMessage message(ChatMessage::Kind kind, std::string text) {
    ChatMessage m;
    m.kind = kind;
    m.text = std::move(text);
    return m;
}

}  // namespace

class TranscriptTest : public UiTest {
protected:
    MessageList& makeList(std::shared_ptr<ChatSession> s, int height = 400, int width = 392) {
        session = std::move(s);
        list = Gtk::make_managed<MessageList>(*browser, *hub, session);
        host(*list, width, height);
        return *list;
    }
    void append(ChatMessage m) {
        session->messages.mutate([&](auto& l) { l.push_back(std::move(m)); });
    }
    void change(std::size_t i, const std::function<void(ChatMessage&)>& edit) {
        session->messages.mutate([&](auto& l) { edit(l[i]); });
    }
    std::shared_ptr<ChatSession> session;
    MessageList* list = nullptr;
};

TEST_F(TranscriptTest, RowsByKindToolLinesAndThumbnails) {
    auto& l = makeList(hub->newChat());
    append(message(ChatMessage::Kind::user, "Wie spät?"));
    append(message(ChatMessage::Kind::assistant, "Es ist **halb drei**."));
    auto tool = message(ChatMessage::Kind::tool, "Sieht sich die Seite an");
    append(tool);
    append(message(ChatMessage::Kind::error, "Die Verbindung ist abgerissen."));
    append(message(ChatMessage::Kind::info, "Angehalten."));
    ASSERT_EQ(l.rowCount(), 5u);
    EXPECT_NE(findByClass(l.row(0), "user-bubble"), nullptr);
    EXPECT_NE(findByClass(l.row(1), "markdown"), nullptr);
    EXPECT_NE(findByClass(l.row(2), "tool-line"), nullptr);
    EXPECT_NE(findByClass(l.row(3), "error-row"), nullptr);
    EXPECT_NE(findByClass(l.row(4), "info-row"), nullptr);
    EXPECT_EQ(labels(l.row(1)), std::vector<std::string>{"Es ist halb drei."});

    // A tool line's tooltip: its detail, else its text; a thumbnail only for
    // a picture that decodes.
    auto* line = findByClass(l.row(2), "tool-line");
    EXPECT_EQ(line->get_tooltip_text(), "Sieht sich die Seite an");
    EXPECT_EQ(findByClass(l.row(2), "tool-ok"), nullptr);
    change(2, [&](ChatMessage& m) {
        m.done = true;
        m.detail = "Titel: Fahrplan";
        m.image = std::make_shared<const std::string>(jpeg(1000, 500));
    });
    EXPECT_EQ(findByClass(l.row(2), "tool-line")->get_tooltip_text(), "Titel: Fahrplan");
    EXPECT_NE(findByClass(l.row(2), "tool-ok"), nullptr);
    auto tips = tooltips(l.row(2));
    ASSERT_NE(std::find(tips.begin(), tips.end(), "Was der Helfer hier gesehen hat"), tips.end());
    layOut(l);
    Thumbnail* thumbnail = nullptr;
    for (auto* child : l.row(2).get_children())
        if (auto* t = dynamic_cast<Thumbnail*>(child)) thumbnail = t;
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->get_allocated_width(), 260);
    EXPECT_EQ(thumbnail->get_allocated_height(), 130);
    change(2, [&](ChatMessage& m) {
        m.failed = true;
        m.image = std::make_shared<const std::string>("kein Bild");
    });
    EXPECT_NE(findByClass(l.row(2), "tool-failed"), nullptr);
    tips = tooltips(l.row(2));
    EXPECT_EQ(std::find(tips.begin(), tips.end(), "Was der Helfer hier gesehen hat"), tips.end());
}

TEST_F(TranscriptTest, AThumbnailFitsANarrowTranscriptInItsProportions) {
    auto& l = makeList(hub->newChat(), 400, 200);
    auto tool = message(ChatMessage::Kind::tool, "Sieht sich die Seite an");
    tool.done = true;
    tool.image = std::make_shared<const std::string>(jpeg(1000, 500));
    append(tool);
    layOut(l);
    settle();
    ASSERT_EQ(l.get_allocated_width(), 200);
    Thumbnail* thumbnail = nullptr;
    for (auto* child : l.row(0).get_children())
        if (auto* t = dynamic_cast<Thumbnail*>(child)) thumbnail = t;
    ASSERT_NE(thumbnail, nullptr);
    int x = 0, y = 0;
    thumbnail->translate_coordinates(l, 0, 0, x, y);
    const int width = thumbnail->get_allocated_width();
    EXPECT_EQ(x, 14 + 22);  // the list's padding, then under the text
    EXPECT_LE(x + width, 200 - 14);
    EXPECT_GT(width, 100);
    EXPECT_LT(width, 260);
    EXPECT_NEAR(thumbnail->get_allocated_height(), width / 2.0, 1);
    // The row asks for the height the thumbnail takes at that width.
    EXPECT_EQ(l.row(0).get_allocated_height(), thumbnail->get_allocated_height() + 6 + findByClass(l.row(0), "tool-line")->get_allocated_height());
}

TEST_F(TranscriptTest, ThinkingRowWhileRunningAndNoAnswerIsLast) {
    auto& l = makeList(hub->newChat());
    EXPECT_FALSE(l.thinkingShown());
    session->isRunning.set(true);
    EXPECT_TRUE(l.thinkingShown());
    append(message(ChatMessage::Kind::user, "Los"));
    EXPECT_TRUE(l.thinkingShown());
    append(message(ChatMessage::Kind::assistant, ""));
    EXPECT_FALSE(l.thinkingShown());  // even before the answer has text
    append(message(ChatMessage::Kind::tool, "Klickt"));
    EXPECT_TRUE(l.thinkingShown());
    session->isRunning.set(false);
    EXPECT_FALSE(l.thinkingShown());
}

TEST_F(TranscriptTest, AStreamedDeltaChangesOnlyTheLastRowAndJumpsToTheEnd) {
    auto s = hub->newChat();
    for (int i = 0; i < 40; ++i)
        s->messages.mutate([&](auto& l) { l.push_back(message(ChatMessage::Kind::user, "Frage " + std::to_string(i))); });
    auto& l = makeList(s, 300);
    ASSERT_TRUE(drawnAtEnd(l));  // on appearing
    EXPECT_EQ(l.rowCount(), 40u);
    EXPECT_EQ(l.builtRow(0), nullptr);  // only the rows near the view are built
    EXPECT_NE(l.builtRow(39), nullptr);

    append(message(ChatMessage::Kind::assistant, "Erste Zeile\n"));
    ASSERT_TRUE(drawnAtEnd(l));

    // The user scrolls up; the next delta brings the end back.
    l.get_vadjustment()->set_value(0);
    EXPECT_FALSE(l.atEnd());
    EXPECT_NE(l.builtRow(0), nullptr);
    const int before = l.scrollRequests();
    change(40, [&](ChatMessage& m) { m.text += "Wort 0 "; });
    ASSERT_TRUE(drawnAtEnd(l));
    auto* neighbour = &l.row(39);
    auto* answer = findByClass(l.row(40), "markdown");
    auto firstBlock = static_cast<Gtk::Box*>(answer)->get_children().front();
    for (int i = 1; i < 30; ++i) change(40, [&](ChatMessage& m) { m.text += "Wort " + std::to_string(i) + " "; });
    ASSERT_TRUE(drawnAtEnd(l));
    EXPECT_EQ(l.scrollRequests(), before + 30);
    EXPECT_EQ(&l.row(39), neighbour);
    EXPECT_EQ(static_cast<Gtk::Box*>(answer)->get_children().front(), firstBlock);  // earlier block untouched
    EXPECT_EQ(labels(l.row(40)).back().substr(0, 7), "Wort 0 ");

    // A flag alone does not scroll.
    l.get_vadjustment()->set_value(0);
    change(40, [&](ChatMessage& m) { m.done = true; });
    session->isRunning.set(true);
    settle();
    EXPECT_EQ(l.scrollRequests(), before + 30);
    EXPECT_FALSE(l.atEnd());
}

namespace {

// A conversation of n entries of every kind, answers of several lines.
void fill(ChatSession& s, int n) {
    s.messages.mutate([&](auto& list) {
        for (int i = 0; i < n; ++i) {
            auto kind = ChatMessage::Kind(i % 5);
            std::string text = "Eintrag " + std::to_string(i);
            if (kind == ChatMessage::Kind::assistant)
                text = "## Antwort " + std::to_string(i) + "\nEin Absatz, lang genug, um in der Spalte umzubrechen, mit **fettem** Wort.\n- eins\n- zwei";
            ChatMessage m = message(kind, text);
            m.done = true;
            list.push_back(m);
        }
    });
}

// The built rows lie one below the other, 10 apart, without gaps or overlaps.
void expectStacked(MessageList& l) {
    for (std::size_t i = l.firstBuilt(); i + 1 < l.firstBuilt() + l.builtCount(); ++i) {
        auto a = l.row(i).get_allocation(), b = l.row(i + 1).get_allocation();
        EXPECT_EQ(a.get_y() + a.get_height() + MessageList::spacing, b.get_y()) << i;
    }
}

// Where entry i's row lies in the view, from the view's top.
double onScreen(MessageList& l, std::size_t i) { return l.row(i).get_allocation().get_y() - l.get_vadjustment()->get_value(); }

}  // namespace

TEST_F(TranscriptTest, ALongTranscriptBuildsOnlyTheRowsNearTheView) {
    auto s = hub->newChat();
    fill(*s, 600);
    auto& l = makeList(s, 400);
    ASSERT_TRUE(drawnAtEnd(l));
    EXPECT_EQ(l.rowCount(), 600u);
    EXPECT_LT(l.builtCount(), 60u);
    EXPECT_NE(l.builtRow(599), nullptr);
    EXPECT_EQ(l.builtRow(0), nullptr);
    expectStacked(l);

    // At the top the first rows are built and the last ones gone.
    l.get_vadjustment()->set_value(0);
    layOut(l);
    EXPECT_NE(l.builtRow(0), nullptr);
    EXPECT_EQ(l.builtRow(599), nullptr);
    EXPECT_LT(l.builtCount(), 60u);
    EXPECT_EQ(l.row(0).get_allocation().get_y(), MessageList::padding);
    expectStacked(l);

    // Back to the end: the last row ends where the list ends.
    l.get_vadjustment()->set_value(l.get_vadjustment()->get_upper());
    layOut(l);
    EXPECT_TRUE(l.atEnd());
    auto last = l.row(599).get_allocation();
    EXPECT_EQ(last.get_y() + last.get_height() + MessageList::spacing + MessageList::anchorHeight + MessageList::padding,
              int(l.get_vadjustment()->get_upper()));
}

TEST_F(TranscriptTest, RowsComingIntoViewDoNotMoveWhatTheUserLooksAt) {
    auto s = hub->newChat();
    fill(*s, 600);
    auto& l = makeList(s, 400);
    ASSERT_TRUE(drawnAtEnd(l));
    // Scrolling up in steps: rows built above the view turn out taller or
    // shorter than guessed, yet the row under the view's top moves exactly
    // by the step.
    for (int step = 0; step < 8; ++step) {
        const double value = l.get_vadjustment()->get_value();
        const std::size_t top = [&] {
            for (std::size_t i = l.firstBuilt();; ++i)
                if (onScreen(l, i) + l.row(i).get_allocated_height() > 0) return i;
        }();
        const double was = onScreen(l, top);
        l.get_vadjustment()->set_value(value - 350);
        layOut(l);
        EXPECT_NEAR(onScreen(l, top), was + 350, 1) << step;
        expectStacked(l);
    }
}

TEST_F(TranscriptTest, ANarrowerColumnWrapsTheBuiltRowsAnew) {
    auto s = hub->newChat();
    fill(*s, 50);
    auto& l = makeList(s, 500);
    ASSERT_TRUE(drawnAtEnd(l));
    const int wide = l.row(46).get_allocated_height();
    window->set_size_request(260, 500);
    window->resize(260, 500);
    ASSERT_TRUE(waitUntil([&] { return l.get_allocated_width() == 260; }));
    layOut(l);
    EXPECT_GT(l.row(46).get_allocated_height(), wide);  // the answer takes more lines
    EXPECT_EQ(l.row(46).get_allocated_width(), 260 - 2 * MessageList::padding);
    expectStacked(l);
}

TEST_F(TranscriptTest, MarkdownBlocksAndLinksThatOpenOnlyWebAndMailAddresses) {
    auto& view = *Gtk::make_managed<MarkdownView>(*browser);
    host(view, 392, 600);
    view.setText("# Titel\n- eins\n2. zwei\n```\nx < 1\n```\n| A | B |\n|---|---|\n| 1 | 2 |\n[Seite](https://example.org/)");
    ASSERT_EQ(view.shownBlocks().size(), 6u);
    auto texts = labels(view);
    ASSERT_GE(texts.size(), 10u);
    EXPECT_EQ(texts[0], "Titel");
    EXPECT_EQ(texts[1], "eins");
    EXPECT_EQ(texts[2], "2.");
    EXPECT_EQ(texts[4], "x < 1");
    std::vector<std::string> cells(texts.begin() + 5, texts.begin() + 9);
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<std::string>{"1", "2", "A", "B"}));

    // Clicking the link opens it in a new selected tab at the end.
    auto* link = dynamic_cast<Gtk::Label*>(view.get_children().back());
    ASSERT_NE(link, nullptr);
    gboolean handled = FALSE;
    g_signal_emit_by_name(link->gobj(), "activate-link", "https://example.org/", &handled);
    EXPECT_TRUE(handled);
    ASSERT_EQ(browser->tabs->size(), 1u);
    EXPECT_EQ(browser->selected(), browser->tabs->back());
    EXPECT_EQ(browser->tabs->back()->url.get(), "https://example.org/");
    // Other schemes open nothing, and nothing else opens them either.
    for (auto url : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x"}) {
        handled = FALSE;
        g_signal_emit_by_name(link->gobj(), "activate-link", url, &handled);
        EXPECT_TRUE(handled) << url;
    }
    EXPECT_EQ(browser->tabs->size(), 1u);
    std::vector<std::string> handedOut;
    BrowserTab::openExternally() = [&](const std::string& url) { handedOut.push_back(url); };
    EXPECT_TRUE(MarkdownView::openLink(*browser, "mailto:a@example.org"));
    EXPECT_EQ(browser->tabs->size(), 2u);
}

TEST_F(TranscriptTest, AParagraphsWrappedLinesStandTwoApart) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    std::string words;
    for (int i = 0; i < 30; ++i) words += "Wort ";
    auto label = [&](Gtk::Label* l, const std::string& t) {
        l->set_text(t);
        l->set_line_wrap(true);
        l->set_xalign(0);
        column->pack_start(*l, Gtk::PACK_SHRINK);
        return l;
    };
    auto* plainOne = label(Gtk::make_managed<Gtk::Label>(), "Wort");
    auto* plainMany = label(Gtk::make_managed<Gtk::Label>(), words);
    auto* spacedOne = label(Gtk::make_managed<SpacedLabel>(2), "Wort");
    auto* spacedMany = label(Gtk::make_managed<SpacedLabel>(2), words);
    host(*column, 160, 700);
    gtk_container_check_resize(GTK_CONTAINER(window->gobj()));
    const int lines = pango_layout_get_line_count(spacedMany->get_layout()->gobj());
    ASSERT_GT(lines, 3);
    EXPECT_EQ(spacedOne->get_allocated_height(), plainOne->get_allocated_height());
    EXPECT_EQ(spacedMany->get_allocated_height(), plainMany->get_allocated_height() + 2 * (lines - 1));
    // The text it draws fills exactly the height it asked for.
    int w = 0, h = 0;
    pango_layout_get_pixel_size(spacedMany->get_layout()->gobj(), &w, &h);
    EXPECT_EQ(h, spacedMany->get_allocated_height());
}
