/*
 * Reads the whole file again on each look and keeps in read_ how many lines the test has dealt
 * with, so that waiting for a line and listing the unread ones share one position.
 */
#include "support/shown_words.h"

#include <algorithm>

#include "base/text.h"
#include "support/kalvorine_client.h"
#include "support/test_env.h"

namespace kv::test {

std::vector<std::string> ShownWords::lines() const {
    std::vector<std::string> out;
    // Until the file exists there are simply no lines.
    if (!std::filesystem::exists(file_)) return out;
    auto parts = splitKeepingEmpty(readFile(file_), '\n');
    parts.pop_back();  // after the last line break: nothing, or a line still being written
    for (auto& line : parts)
        if (!line.empty()) out.push_back(line);
    return out;
}

std::vector<std::string> ShownWords::next(const std::string& kind) {
    std::vector<std::string> words;
    KalvorineInstance::waitFor([&] {
        const auto all = lines();
        for (; read_ < all.size(); ++read_) {
            auto fields = splitKeepingEmpty(all[read_], '\t');
            // Lines of another kind are passed over for good, as read_ moves on past them.
            if (fields.front() != kind) continue;
            words.assign(fields.begin() + 1, fields.end());
            // Returning skips the loop's own step, so the matching line is counted as read here.
            ++read_;
            return true;
        }
        return false;
    });
    return words;
}

std::vector<std::string> ShownWords::unread() const {
    auto all = lines();
    return {all.begin() + std::ptrdiff_t(std::min(read_, all.size())), all.end()};
}

bool ShownWords::last(const std::string& line) {
    const bool came = KalvorineInstance::waitFor([&] {
        const auto all = lines();
        return !all.empty() && all.back() == line;
    });
    skip();
    return came;
}

}  // namespace kv::test
