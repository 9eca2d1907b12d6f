#include "ui/assistant/row_heights.h"

#include <algorithm>

#include "agents/chat_message.h"

namespace kv {
namespace {

std::size_t lowBit(std::size_t i) { return i & (~i + 1); }

// Lines a text takes when about perLine characters fit on a line; every
// line break starts a new line.
int lines(const std::string& text, int perLine) {
    int count = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const auto length = int(end - start);
        count += std::max(1, (length + perLine - 1) / std::max(perLine, 1));
        start = end + 1;
    }
    return count;
}

}  // namespace

void RowHeights::clear() {
    heights_.clear();
    tree_.clear();
}

void RowHeights::push(int height) {
    heights_.push_back(height);
    // The new node covers the rows (n - lowBit(n), n]: its own height and the
    // sum of the rows before it inside that range.
    const std::size_t n = heights_.size();
    tree_.push_back(height + before(n - 1) - before(n - lowBit(n)));
}

void RowHeights::set(std::size_t i, int height) {
    const std::int64_t change = std::int64_t(height) - heights_[i];
    if (change == 0) return;
    heights_[i] = height;
    for (std::size_t k = i + 1; k <= tree_.size(); k += lowBit(k)) tree_[k - 1] += change;
}

std::int64_t RowHeights::before(std::size_t i) const {
    std::int64_t sum = 0;
    for (std::size_t k = std::min(i, tree_.size()); k > 0; k -= lowBit(k)) sum += tree_[k - 1];
    return sum;
}

std::size_t RowHeights::indexAt(std::int64_t y) const {
    if (y < 0) return 0;
    // Descend the tree: the longest run of rows whose heights sum to at most y.
    std::size_t position = 0, step = 1;
    while (step * 2 <= tree_.size()) step *= 2;
    for (; step > 0; step /= 2)
        if (position + step <= tree_.size() && tree_[position + step - 1] <= y) {
            position += step;
            y -= tree_[position - 1];
        }
    return position;
}

int RowHeights::estimate(const ChatMessage& message, int width) {
    // About 7 px a character at the transcript's text sizes.
    const int perLine = std::max(8, width / 7);
    using K = ChatMessage::Kind;
    switch (message.kind) {
        case K::user: return 16 + 18 * lines(message.text, std::max(8, (width - 64) / 7));
        case K::assistant: return 25 * lines(message.text, perLine);
        case K::tool: return message.image ? 26 + 6 + 170 : 26;
        case K::error: return 17 * lines(message.text, std::max(8, (width - 20) / 7));
        case K::info: return 16 * lines(message.text, perLine);
    }
    return 20;
}

}  // namespace kv
