// The transcript's row heights: sums and lookups by height against a plain
// running sum, after appends and changes in any order.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "agents/chat_message.h"
#include "ui/assistant/row_heights.h"

using namespace kv;

TEST(RowHeights, SumsAndLookupsMatchARunningSum) {
    std::mt19937 random(7);
    RowHeights heights;
    std::vector<int> plain;
    auto check = [&] {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i <= plain.size(); ++i) {
            ASSERT_EQ(heights.before(i), sum) << i;
            if (i == plain.size()) break;
            // Every height inside row i finds row i; its top and its last pixel too.
            ASSERT_EQ(heights.indexAt(sum), i);
            ASSERT_EQ(heights.indexAt(sum + plain[i] - 1), i);
            sum += plain[i];
        }
        EXPECT_EQ(heights.total(), sum);
        EXPECT_EQ(heights.indexAt(sum), plain.size());  // past the end
        EXPECT_EQ(heights.indexAt(-5), 0u);
    };
    check();
    for (int round = 0; round < 300; ++round) {
        const int h = 1 + int(random() % 200);
        heights.push(h);
        plain.push_back(h);
        if (round % 3 == 0) {
            const std::size_t i = random() % plain.size();
            plain[i] = 1 + int(random() % 200);
            heights.set(i, plain[i]);
        }
        if (round % 37 == 0) check();
    }
    check();
    heights.clear();
    plain.clear();
    check();
}

TEST(RowHeights, EstimatesGrowWithTheText) {
    ChatMessage shortAnswer, longAnswer, tool, toolWithPicture;
    shortAnswer.kind = longAnswer.kind = ChatMessage::Kind::assistant;
    shortAnswer.text = "Ja.";
    longAnswer.text = std::string(2000, 'x') + "\n\n- eins\n- zwei";
    tool.kind = toolWithPicture.kind = ChatMessage::Kind::tool;
    toolWithPicture.image = std::make_shared<const std::string>("jpeg");
    EXPECT_GT(RowHeights::estimate(longAnswer, 360), 5 * RowHeights::estimate(shortAnswer, 360));
    EXPECT_GT(RowHeights::estimate(longAnswer, 200), RowHeights::estimate(longAnswer, 360));  // narrower: more lines
    EXPECT_GT(RowHeights::estimate(toolWithPicture, 360), RowHeights::estimate(tool, 360) + 150);
}
