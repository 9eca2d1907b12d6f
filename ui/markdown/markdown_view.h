// An answer's Markdown as a column of blocks: headings, bullets, numbered
// items, code, tables and paragraphs. A text that grows at its end updates
// only its last blocks, so streaming an answer costs its new part.
#pragma once

#include <gtkmm/box.h>

#include <string>
#include <vector>

#include "ui/markdown/markdown_blocks.h"

namespace kv {

class Browser;

class MarkdownView : public Gtk::Box {
public:
    explicit MarkdownView(Browser& browser);
    void setText(const std::string& text);
    const std::vector<Markdown::Block>& shownBlocks() const { return shown_; }

    // A link clicked in an answer: opens in a new selected tab when it is a
    // web or mail address. Always handled here, never by the desktop.
    static bool openLink(Browser& browser, const std::string& url);

private:
    Gtk::Widget* make(const Markdown::Block& block);
    // Shows the block in the widget made for a block of the same kind; false
    // when it cannot.
    bool refresh(Gtk::Widget& widget, const Markdown::Block& old, const Markdown::Block& block);
    void reset();
    // Where the widget of block i sits among the view's children.
    int position(std::size_t i) const { return int(chunks_.size() + (i - liveStart_)); }
    // Moves final blocks into boxes of their own, so that a change at the end
    // lays out a few boxes instead of every block.
    void freeze();

    Browser& browser_;
    Markdown::BlockParser parser_;
    std::string text_;           // the text fed so far
    std::size_t fed_ = 0;        // bytes of text_ given to the parser as complete lines
    std::size_t stable_ = 0;     // leading blocks that are final and shown
    std::vector<Markdown::Block> shown_;
    std::vector<Gtk::Widget*> widgets_;
    std::vector<Gtk::Box*> chunks_;  // boxes of chunkSize final blocks each, first
    std::size_t liveStart_ = 0;      // the first block whose widget is not in a chunk
    static constexpr std::size_t chunkSize = 32;
};

}  // namespace kv
