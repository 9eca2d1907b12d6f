// The interpreter of the CLI's output, fed event by event and byte by byte.
#include <gtest/gtest.h>

#include "agents/activity_lines.h"
#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "agents/line_splitter.h"
#include "base/base64.h"
#include "core/files.h"
#include "support/test_env.h"

using namespace kv;
using Kind = ChatMessage::Kind;

namespace {

Json ev(const char* text) { return Json::parse(text); }

// Nests the text as type stream_event, then event, then delta, which is the path the interpreter
// has to follow to reach it.
Json delta(const std::string& text) {
    return Json{{"type", "stream_event"},
                {"event", {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}}}};
}

Json assistant(Json blocks) { return Json{{"type", "assistant"}, {"message", {{"content", std::move(blocks)}}}}; }

// An absent isError leaves the key out, which is a different input from an explicit false.
Json toolResult(const std::string& id, Json content, std::optional<bool> isError = std::nullopt) {
    Json block = {{"type", "tool_result"}, {"tool_use_id", id}, {"content", std::move(content)}};
    if (isError) block["is_error"] = *isError;
    // Json::array makes the list explicit, so a single block is still wrapped in one.
    return Json{{"type", "user"}, {"message", {{"role", "user"}, {"content", Json::array({block})}}}};
}

// Takes its session from the shared hub, because a finished turn is saved through the hub and the
// tests read chats.json afterwards.
class Interpreter : public kv::test::DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        AgentHub::resetSharedForTesting();
        s = AgentHub::shared().panelSession();
    }
    void TearDown() override {
        // Released before the hub is reset, so the fixture does not keep the session alive beyond
        // its hub.
        s.reset();
        AgentHub::resetSharedForTesting();
    }
    // Fetches the current list at each use. The tests go by index, since a handled event can grow
    // the vector and leave references to its elements dangling.
    const std::vector<ChatMessage>& msgs() { return s->messages.get(); }
    std::shared_ptr<ChatSession> s;
};

}  // namespace

TEST_F(Interpreter, StreamedTextAndCompleteBlocks) {
    // Pieces are joined in one open message: "Hal" and "lo" give "Hallo", which is not done until
    // the complete block arrives.
    s->handle(delta("Hal"));
    s->handle(delta("lo"));
    ASSERT_EQ(msgs().size(), 1u);
    EXPECT_EQ(msgs()[0].text, "Hallo");
    EXPECT_FALSE(msgs()[0].done);
    EXPECT_TRUE(s->isRunning.get());
    // The text differs from the streamed one on purpose, so a replacement can be told from an
    // append or from ignoring the block.
    s->handle(assistant(Json::array({{{"type", "text"}, {"text", "Guten Tag."}}})));
    ASSERT_EQ(msgs().size(), 1u);  // the block wins over the streamed pieces
    EXPECT_EQ(msgs()[0].text, "Guten Tag.");
    EXPECT_TRUE(msgs()[0].done);

    s->handle(assistant(Json::array({{{"type", "text"}, {"text", ""}}})));
    EXPECT_EQ(msgs().size(), 1u);  // an empty block without deltas adds nothing
    s->handle(assistant(Json::array({{{"type", "text"}, {"text", "Ohne Deltas"}}})));
    ASSERT_EQ(msgs().size(), 2u);
    EXPECT_TRUE(msgs()[1].done);

    // Here a message is open, so the empty block that follows closes it with empty text. It is
    // kept, and the count goes to 3.
    s->handle(delta("wird leer"));
    s->handle(assistant(Json::array({{{"type", "text"}}})));  // no "text": empty
    ASSERT_EQ(msgs().size(), 3u);
    EXPECT_EQ(msgs()[2].text, "");
    EXPECT_TRUE(msgs()[2].done);
}

TEST_F(Interpreter, ToolLinesAndTheirResults) {
    Json input = {{"url", "https://example.org/preise/liste"}};
    s->handle(assistant(Json::array({{{"type", "text"}, {"text", "Ich schaue nach."}},
                                     {{"type", "tool_use"}, {"id", "t1"}, {"name", "mcp__kalvorine__navigate"}, {"input", input}},
                                     {{"type", "tool_use"}, {"id", "t2"}, {"input", Json::object()}},
                                     {{"type", "tool_use"}, {"id", "t3"}, {"name", "look"}},
                                     {{"type", "tool_use"}, {"id", "t4"}, {"name", "look"}}})));
    // One text block and four tool calls in a single event become five messages in the same order.
    ASSERT_EQ(msgs().size(), 5u);
    EXPECT_EQ(msgs()[0].kind, Kind::assistant);
    EXPECT_EQ(msgs()[1].kind, Kind::tool);
    EXPECT_EQ(msgs()[1].text, Tools::describe("mcp__kalvorine__navigate", input));
    // The second call has no name, which must give a placeholder and not drop the line.
    EXPECT_EQ(msgs()[2].text, "?");
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(msgs()[i].done);

    // The space ends the \xe0 escape; a B directly after it would be read as another hex digit.
    const std::string jpeg = "\xff\xd8\xff\xe0 Bild";
    std::string long200(200, 'x');
    // The results find their lines by id. This one is 200 characters long and marked as an error,
    // so the detail is cut to 160 and failed is set.
    s->handle(toolResult("t1", Json::array({{{"type", "text"}, {"text", long200}}}), true));
    // The content may be a plain string as well as a list of blocks.
    s->handle(toolResult("t2", "nur Text"));
    s->handle(toolResult("t3", Json::array({{{"type", "image"}, {"source", {{"type", "base64"}, {"data", base64Encode(jpeg)}}}},
                                             {{"type", "text"}, {"text", "Titel: Start"}}})));
    // Data that cannot be decoded gives no picture, but the line is still finished.
    s->handle(toolResult("t4", Json::array({{{"type", "image"}, {"source", {{"data", "kein base64!"}}}}})));
    // Matches no tool line, so nothing is added and the count below stays 5.
    s->handle(toolResult("unbekannt", "x"));

    EXPECT_TRUE(msgs()[1].done && msgs()[1].failed);
    EXPECT_EQ(msgs()[1].detail, std::string(160, 'x'));
    EXPECT_TRUE(msgs()[2].done);
    EXPECT_FALSE(msgs()[2].failed);
    EXPECT_EQ(msgs()[2].detail, "nur Text");
    EXPECT_EQ(msgs()[3].detail, "Titel: Start");
    ASSERT_TRUE(msgs()[3].image);
    EXPECT_EQ(*msgs()[3].image, jpeg);
    EXPECT_TRUE(msgs()[4].done);
    EXPECT_FALSE(msgs()[4].image);
    EXPECT_FALSE(msgs()[4].detail);
    EXPECT_EQ(msgs().size(), 5u);

    // An image block without data leaves the picture as it was.
    s->handle(toolResult("t3", Json::array({{{"type", "image"}}, {{"type", "text"}, {"text", "neu"}}})));
    ASSERT_TRUE(msgs()[3].image);
    EXPECT_EQ(msgs()[3].detail, "neu");
}

TEST_F(Interpreter, IllShapedEventsChangeNothing) {
    s->handle(delta("x"));
    // The delta switched it on. Turned off again, it reveals whether one of the events below marks
    // the conversation as running.
    s->isRunning.set(false);
    // A copy, not a reference, which would be compared with itself later.
    const auto before = msgs();
    // Among these is a block list with a valid text block next to a plain string: one wrong
    // element voids the whole event, so the "a" must not appear either. The last two show that a
    // session id counts only with the init subtype and only as a string.
    const char* events[] = {
        R"({})",
        R"({"type":7})",
        R"({"type":"unbekannt"})",
        R"({"type":"assistant","message":{"content":"Text statt Blöcken"}})",
        R"({"type":"assistant","message":{"content":[{"type":"text","text":"a"},"kein Objekt"]}})",
        R"({"type":"assistant"})",
        R"({"type":"user","message":{"content":"nur ein String"}})",
        R"({"type":"system","subtype":"status","session_id":"x"})",
        R"({"type":"system","subtype":"init","session_id":5})",
    };
    for (const char* e : events) s->handle(ev(e));
    EXPECT_EQ(msgs(), before);
    EXPECT_FALSE(s->claudeSessionID.get());
    EXPECT_FALSE(s->isRunning.get());

    // Any stream event marks the conversation running, even one without text.
    s->handle(ev(R"({"type":"stream_event","event":{"type":"message_start"}})"));
    EXPECT_TRUE(s->isRunning.get());
    EXPECT_EQ(msgs(), before);

    s->handle(ev(R"({"type":"system","subtype":"init","session_id":"sitzung-1"})"));
    EXPECT_EQ(s->claudeSessionID.get(), "sitzung-1");
}

TEST_F(Interpreter, ResultEndsTheTurnAndSaves) {
    // Starts from an earlier amount, so the result must add to it: 1.0 + 0.25 = 1.25.
    s->cost.set(1.0);
    s->isRunning.set(true);
    s->handle(delta("Teil"));
    s->handle(ev(R"({"type":"result","subtype":"success","is_error":false,"result":"Teil","total_cost_usd":0.25})"));
    EXPECT_DOUBLE_EQ(s->cost.get(), 1.25);
    EXPECT_FALSE(s->isRunning.get());
    EXPECT_TRUE(msgs()[0].done);
    // Handling the result has to write the file by itself, with the new cost in it.
    auto saved = decode<std::vector<ChatSession::Saved>>(*Files::read("chats.json"));
    EXPECT_DOUBLE_EQ(saved.at(0).cost, 1.25);

    struct Case {
        const char* event;
        std::optional<std::string> entry;
    };
    // Shows the order in which an error text is chosen: a non-empty result first, then the errors
    // joined by line feeds, then a sentence naming the subtype. is_error has to be a real boolean;
    // the string "true" adds no entry.
    const Case cases[] = {
        {R"({"type":"result","is_error":true,"result":"API Error: 529 Overloaded"})", "API Error: 529 Overloaded"},
        {R"({"type":"result","is_error":true,"result":"","errors":["Kontingent erschöpft","Bitte später"]})",
         "Kontingent erschöpft\nBitte später"},
        {R"({"type":"result","is_error":true,"subtype":"error_max_turns"})", "Claude meldet einen Fehler (error_max_turns)."},
        {R"({"type":"result","is_error":false,"result":"alles gut"})", std::nullopt},
        {R"({"type":"result","is_error":"true","result":"kein Boolean"})", std::nullopt},
    };
    for (const auto& c : cases) {
        // Messages pile up over the cases, so each one is measured against its own starting count.
        std::size_t count = msgs().size();
        s->isRunning.set(true);
        s->handle(ev(c.event));
        EXPECT_FALSE(s->isRunning.get()) << c.event;
        if (c.entry) {
            ASSERT_EQ(msgs().size(), count + 1) << c.event;
            EXPECT_EQ(msgs().back().kind, Kind::error);
            EXPECT_EQ(msgs().back().text, *c.entry);
            EXPECT_TRUE(msgs().back().done);
        } else {
            EXPECT_EQ(msgs().size(), count) << c.event;
        }
    }
    EXPECT_DOUBLE_EQ(s->cost.get(), 1.25);  // results without a number add nothing
}

TEST_F(Interpreter, CostIsTheGrowthOfTheChildsTotal) {
    // Totals of one process: 0.0008 after the first turn, 0.0012 after the second.
    s->handle(ev(R"({"type":"result","total_cost_usd":0.0008})"));
    // The total already includes the first turn, so just the growth of 0.0004 is added. Adding the
    // totals would give 0.0020.
    s->handle(ev(R"({"type":"result","total_cost_usd":0.0012})"));
    EXPECT_DOUBLE_EQ(s->cost.get(), 0.0012);
    // A total that goes down is a fresh one.
    s->handle(ev(R"({"type":"result","total_cost_usd":0.0005})"));
    EXPECT_DOUBLE_EQ(s->cost.get(), 0.0017);
    // The same total again is a growth of zero.
    s->handle(ev(R"({"type":"result","total_cost_usd":0.0005})"));
    EXPECT_DOUBLE_EQ(s->cost.get(), 0.0017);
}

TEST_F(Interpreter, ACostBeyondRangeOrBelowZeroIsNotTaken) {
    // A cost that is no finite amount would be stored as null and make the
    // whole conversations file unreadable at the next start.
    s->handle(ev(R"({"type":"result","total_cost_usd":1.7e308})"));
    // Lower than the last total, so it would be added in full; 3.3e308 is infinite as a double,
    // and the old cost has to stay.
    s->handle(ev(R"({"type":"result","total_cost_usd":1.6e308})"));  // a fresh child: the sum overflows
    EXPECT_DOUBLE_EQ(s->cost.get(), 1.7e308);
    s->handle(ev(R"({"type":"result","total_cost_usd":-0.5})"));
    EXPECT_DOUBLE_EQ(s->cost.get(), 1.7e308);
    auto saved = decode<std::vector<ChatSession::Saved>>(*Files::read("chats.json"));
    EXPECT_DOUBLE_EQ(saved.at(0).cost, 1.7e308);
}

TEST_F(Interpreter, LinesAcrossChunks) {
    std::string two = dumpJson(delta("eins")) + "\n" + dumpJson(delta(" zwei")) + "\n";
    std::string third = dumpJson(delta(" drei"));
    // Two complete lines plus the first 10 bytes of a third. The complete ones are handled at once
    // and the rest waits.
    s->receive(two + third.substr(0, 10));
    ASSERT_EQ(msgs().size(), 1u);
    EXPECT_EQ(msgs()[0].text, "eins zwei");
    // The JSON is complete now, but the line feed is missing, so nothing may change yet.
    s->receive(third.substr(10));
    EXPECT_EQ(msgs()[0].text, "eins zwei");
    // The leading line feed releases the waiting " drei". The lines after it are empty, no JSON,
    // or JSON that is no object, and are skipped; the last piece opens an event that the next call
    // completes.
    s->receive("\n[1,2,3]\nkein JSON\n\n42\n\"text\"\n{\"type\":\"stream_event\",\"event\":");
    s->receive(dumpJson(delta("!")["event"]) + "}\n");
    ASSERT_EQ(msgs().size(), 1u);
    EXPECT_EQ(msgs()[0].text, "eins zwei drei!");
    // Invalid UTF-8 inside a line makes it unreadable: dropped.
    s->receive(std::string("{\"type\":\"stream_event\",\"event\":{\"type\":\"content_block_delta\",\"delta\":"
                           "{\"type\":\"text_delta\",\"text\":\"\xff\"}}}\n"));
    EXPECT_EQ(msgs()[0].text, "eins zwei drei!");
}

TEST(LineSplitter, LimitsOneLine) {
    std::vector<std::string> lines;
    // Copies the text, since the view is only handed over for the duration of the call.
    auto collect = [&](std::string_view l) { lines.emplace_back(l); };
    LineSplitter small(8);
    // The limit itself is allowed: 8 bytes pass, 9 do not. The line after the dropped one comes
    // through again.
    small.feed("12345678\n123456789\nok\n", collect);  // the whole over-long line goes
    small.feed("1234", collect);
    // 4 waiting bytes plus these exceed 8 without a line feed in sight. The buffer is emptied, but
    // the splitter must remember that it is still inside a dropped line.
    small.feed("56789 und mehr", collect);  // over the limit while waiting
    EXPECT_EQ(small.waiting(), 0u);
    // The part up to the first line feed belongs to the dropped line, so "wieder" is the next one
    // delivered.
    small.feed(" bis hier\nwieder\n", collect);
    EXPECT_EQ(lines, (std::vector<std::string>{"12345678", "ok", "wieder"}));

    // The real limit: 32 MiB, then bytes are dropped up to the next line feed.
    lines.clear();
    LineSplitter big;
    std::string chunk(1 << 20, 'a');
    // 33 pieces of 1 MiB without a line feed, one more than the limit holds.
    for (int i = 0; i < 33; ++i) big.feed(chunk, collect);
    EXPECT_LE(big.waiting(), LineSplitter::defaultLimit);
    // "rest" is the tail of the dropped line and goes with it; "{}" is the first whole line after
    // that.
    big.feed("rest\n{}\n", collect);
    EXPECT_EQ(lines, (std::vector<std::string>{"{}"}));
}

TEST(Base64, StrictDecoding) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // "/+8A" uses both special characters: the values 63, 62, 60 and 0 join to the bytes ff ef 00.
    // Its expected string needs the explicit length 3, because the zero byte would end it
    // otherwise. Missing or misplaced padding, a line feed and the URL alphabet's dash are
    // refused.
    const Case cases[] = {
        {"", std::string()},
        {"TQ==", std::string("M")},
        {"TWE=", std::string("Ma")},
        {"TWFu", std::string("Man")},
        {"/+8A", std::string("\xff\xef\0", 3)},
        {"TWF", std::nullopt},
        {"TQ", std::nullopt},
        {"T===", std::nullopt},
        {"TW=u", std::nullopt},
        {"TWFu\n", std::nullopt},
        {"TW-u", std::nullopt},
        {"====", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(base64Decode(c.text), c.bytes) << c.text;
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    // Lengths run from 250 up to the full 256, where substr stops for the last step as well.
    // Dividing by 3 leaves remainders of 1, 2 and 0, so the three padding forms occur, and the
    // longest input contains all byte values.
    for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(base64Decode(base64Encode(all.substr(0, 250 + n))), all.substr(0, 250 + n));
}
