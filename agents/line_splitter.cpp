/*
 * Keeps an unfinished line between chunks up to the limit, and counts resets so that a running
 * feed can stop.
 */
#include "agents/line_splitter.h"

namespace kv {

void LineSplitter::reset() {
    buffer_.clear();
    overflowed_ = false;
    ++generation_;
}

void LineSplitter::keep(std::string_view rest) {
    if (overflowed_) return;
    if (buffer_.size() + rest.size() > limit_) {
        buffer_.clear();
        buffer_.shrink_to_fit();
        overflowed_ = true;
        return;
    }
    buffer_.append(rest);
}

}  // namespace kv
