// The words the program shows, as the GTK module of the whole-program tests
// writes them into its file (gtk_module/shown_words.cpp): one line for each
// menu, dialog and alert that appears, and one when it goes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv::test {

class ShownWords {
public:
    explicit ShownWords(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& file() const { return file_; }
    // Every line written so far.
    std::vector<std::string> lines() const;
    // Waits for the next line that starts with kind ("Menü", "Fenster",
    // "Hinweis") after those already read, and reads up to it; its words
    // after the kind. Empty when none came.
    std::vector<std::string> next(const std::string& kind);
    // Waits until the last line written is this one ("Menü zu"), and reads
    // every line.
    bool last(const std::string& line);
    // Reads every line written so far.
    void skip() { read_ = lines().size(); }
    // The lines written after those read.
    std::vector<std::string> unread() const;

private:
    std::filesystem::path file_;
    std::size_t read_ = 0;
};

}  // namespace kv::test
