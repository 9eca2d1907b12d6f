// One transcript entry by its kind: the user's bubble, an answer in
// Markdown, a tool line with its status and thumbnail, an error, a notice.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "agents/chat_message.h"
#include "ui/theme/colour.h"

namespace kv {

class Browser;
class MarkdownView;
class NoxelMarkView;
class Thumbnail;

class MessageRow : public Gtk::Box {
public:
    MessageRow(Browser& browser, const ChatMessage& message, Rgba colour);
    // Shows the entry as it is now; true when anything shown changed.
    bool update(const ChatMessage& message);
    void setColour(const Rgba& colour);
    const ChatMessage& message() const { return shown_; }

private:
    void build();
    void showToolState();

    Browser& browser_;
    ChatMessage shown_;
    Rgba colour_;
    Gtk::Label* label_ = nullptr;
    MarkdownView* markdown_ = nullptr;
    Gtk::Box* toolLine_ = nullptr;
    Gtk::Box* status_ = nullptr;
    Thumbnail* thumbnail_ = nullptr;
};

}  // namespace kv
