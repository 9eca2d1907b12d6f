// Splits a byte stream into lines ended by a line feed, across chunks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

class LineSplitter {
public:
    // Longest line kept; the rest of a longer line is dropped up to its line
    // feed, and the line is not delivered.
    static constexpr std::size_t defaultLimit = std::size_t(32) << 20;

    explicit LineSplitter(std::size_t limit = defaultLimit) : limit_(limit) {}

    // Calls line(std::string_view) for each line the chunk completes, in
    // order, without its line feed. Bytes after the last line feed wait for
    // the next chunk. line may call reset().
    template <class F>
    void feed(std::string_view chunk, F&& line) {
        const std::size_t generation = generation_;
        while (!chunk.empty()) {
            std::size_t lf = chunk.find('\n');
            if (lf == std::string_view::npos) {
                keep(chunk);
                return;
            }
            std::string_view piece = chunk.substr(0, lf);
            chunk.remove_prefix(lf + 1);
            if (overflowed_) {
                overflowed_ = false;
                continue;
            }
            if (buffer_.size() + piece.size() > limit_) {
                buffer_.clear();
            } else if (buffer_.empty()) {
                line(piece);
            } else {
                buffer_.append(piece);
                std::string whole;
                whole.swap(buffer_);
                line(std::string_view(whole));
            }
            if (generation != generation_) return;  // reset by the callback: the rest is stale
        }
    }

    // Forgets the waiting bytes.
    void reset();
    std::size_t waiting() const { return buffer_.size(); }

private:
    void keep(std::string_view rest);

    std::size_t limit_;
    std::string buffer_;
    bool overflowed_ = false;  // dropping up to the next line feed
    std::size_t generation_ = 0;
};

}  // namespace kv
