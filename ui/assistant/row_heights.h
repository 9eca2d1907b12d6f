// The heights of a long list's rows, measured or estimated, with the sums
// the list needs at every scroll and every change: where a row starts and
// which row lies at a height. Each is logarithmic in the number of rows, so
// a change of one row costs the same in a list of ten rows as in one of
// thousands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

struct ChatMessage;

class RowHeights {
public:
    std::size_t size() const { return heights_.size(); }
    void clear();
    void push(int height);
    void set(std::size_t i, int height);
    int at(std::size_t i) const { return heights_[i]; }

    // The sum of the heights of the rows before row i (i may be size()).
    std::int64_t before(std::size_t i) const;
    std::int64_t total() const { return before(size()); }
    // The row that covers the height y (counted from the first row's top);
    // size() when y lies past the last row.
    std::size_t indexAt(std::int64_t y) const;

    // A guess of the height a transcript entry takes at a width, from its
    // kind and the length of its text, for rows not built yet.
    static int estimate(const ChatMessage& message, int width);

private:
    std::vector<int> heights_;
    std::vector<std::int64_t> tree_;  // Fenwick tree over heights_, 1-based
};

}  // namespace kv
