// The bottom of the assistant panel: the page chip, the place of the voice
// strip, and the input box with its growing field and its voice, stop and
// send buttons. Return sends, Shift+Return breaks the line, and nothing is
// sent while an input method is composing.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <memory>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "ui/assistant/voice_waveform.h"

namespace kv {

class AgentHub;
class Browser;
class BrowserTab;
class ChatSession;
class VoiceStrip;

class Composer : public Gtk::Box {
public:
    static constexpr int maxLines = 7;

    Composer(Browser& browser, AgentHub& hub);
    ~Composer() override;

    // The conversation the panel shows.
    void setSession(std::shared_ptr<ChatSession> session);
    // Sends the field's text to the panel's conversation, unless it is blank.
    void submit();
    void focus();
    bool focused() const { return focused_; }

    std::string input() const;
    void setInput(const std::string& text);
    bool includePage() const { return includePage_; }

    // For tests: the parts as they are shown.
    Gtk::Box& voiceSlot() { return voiceSlot_; }
    Gtk::Button& pageChip() { return pageChip_; }
    Gtk::Button& voiceButton() { return voice_; }
    VoiceWaveform& waveform() { return waveform_; }
    Gtk::Button& stopButton() { return stop_; }
    Gtk::Button& sendButton() { return send_; }
    Gtk::TextView& field() { return field_; }
    std::string placeholder() const { return placeholder_.get_text(); }
    bool placeholderShown() const { return placeholder_.get_visible(); }
    int fieldHeight() const { return scroller_.get_allocated_height(); }
    int lineHeight() const { return lineHeight_; }

private:
    void render();
    void renderPageChip();
    void renderBorder();
    void watchSelectedTab();
    bool onKey(GdkEventKey* event);

    Browser& browser_;
    AgentHub& hub_;
    std::shared_ptr<ChatSession> session_;
    bool includePage_ = true;
    bool focused_ = false;
    bool composing_ = false;  // an input method's pre-edit is open

    Gtk::Button pageChip_;
    Gtk::Box pageChipRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Label pageTitle_;
    Gtk::Image pageMark_;
    Gtk::Widget* pageIcon_ = nullptr;
    Gtk::Box voiceSlot_;
    VoiceStrip* voiceStrip_ = nullptr;
    Gtk::Box inputBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Overlay fieldLayer_;
    Gtk::ScrolledWindow scroller_;
    Gtk::TextView field_;
    Gtk::Label placeholder_;
    Gtk::Button voice_, stop_, send_;
    Gtk::Image voiceIcon_, stopIcon_, sendIcon_;
    // The microphone while conversation mode is off, the running waveform while it is on.
    Gtk::Box voiceSymbol_;
    VoiceWaveform waveform_{13};
    int lineHeight_ = 18;
    std::string voiceRule_, ringRule_;  // the rules last given, to skip repeats

    std::shared_ptr<BrowserTab> tab_;
    std::vector<sigc::connection> connections_, sessionConnections_, tabConnections_;
};

}  // namespace kv
