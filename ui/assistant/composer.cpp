/*
 * Takes the user's message and sends it to the panel's conversation, with or without the page of
 * the selected tab. The constructor builds the widgets and subscribes to the browser, the hub and
 * the voice mode; setSession() adds the observers of one conversation. Changes of helper, running
 * state, voice or text end in render(), changes of the tab in watchSelectedTab() and
 * renderPageChip(). Until a session is set, render() does nothing, while the page chip already
 * works. Return and the send button both go through submit().
 */
#include "ui/assistant/composer.h"

#include <gdk/gdkkeysyms.h>

#include "base/view_cut.h"
#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "core/browser.h"
#include "ui/assistant/composer_state.h"
#include "ui/assistant/voice_strip.h"
#include "ui/key_texts.h"
#include "ui/slot_views.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"
#include "ui/theme/theme.h"
#include "voice/voice.h"

namespace kv {
namespace {

void roundButton(Gtk::Button& button, Gtk::Widget& symbol) {
    Style::plainButton(button);
    button.get_style_context()->add_class("round-button");
    // Keeps the button at the bottom line while the field beside it grows.
    button.set_valign(Gtk::ALIGN_END);
    button.set_size_request(28, 28);
    button.add(symbol);
}

void roundButton(Gtk::Button& button, Gtk::Image& icon, const char* symbol, int pixels) {
    Symbols::set(icon, symbol, pixels);
    // With two arguments this picks the overload above, which takes the icon as a plain widget.
    roundButton(button, icon);
}

}  // namespace

Composer::Composer(Browser& browser, AgentHub& hub)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), browser_(browser), hub_(hub) {
    get_style_context()->add_class("composer");

    // Page chip.
    Style::plainButton(pageChip_);
    pageChip_.get_style_context()->add_class("page-chip");
    pageChip_.set_halign(Gtk::ALIGN_START);
    pageTitle_.set_ellipsize(Pango::ELLIPSIZE_END);
    pageTitle_.set_single_line_mode(true);
    pageTitle_.set_max_width_chars(40);
    pageChipRow_.pack_start(pageTitle_, Gtk::PACK_SHRINK);
    pageChipRow_.pack_start(pageMark_, Gtk::PACK_SHRINK);
    pageChip_.add(pageChipRow_);
    pageChip_.signal_clicked().connect([this] {
        // The choice holds until the next click; neither another tab nor sending a message resets
        // it.
        includePage_ = !includePage_;
        renderPageChip();
    });
    pack_start(pageChip_, Gtk::PACK_SHRINK);
    pageChip_.show_all();
    // Set after show_all(), which would otherwise skip the chip and leave its parts hidden. From
    // here on the panel's own show_all_children() cannot override what renderPageChip() decides.
    pageChip_.set_no_show_all(true);

    pack_start(voiceSlot_, Gtk::PACK_SHRINK);
    voiceSlot_.set_no_show_all(true);

    // The field grows from one line to seven, then scrolls.
    inputBox_.get_style_context()->add_class("input-box");
    field_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    field_.set_top_margin(4);
    field_.set_bottom_margin(4);
    // Tab moves the focus on instead of being typed.
    field_.set_accepts_tab(false);
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // Lets the scroller ask for the height of its text; the limits follow when the field is
    // realized.
    scroller_.set_propagate_natural_height(true);
    scroller_.add(field_);
    fieldLayer_.add(scroller_);
    placeholder_.get_style_context()->add_class("placeholder");
    placeholder_.set_halign(Gtk::ALIGN_START);
    placeholder_.set_valign(Gtk::ALIGN_START);
    placeholder_.set_margin_top(4);
    placeholder_.set_ellipsize(Pango::ELLIPSIZE_END);
    fieldLayer_.add_overlay(placeholder_);
    fieldLayer_.set_overlay_pass_through(placeholder_, true);
    fieldLayer_.set_hexpand(true);
    fieldLayer_.set_valign(Gtk::ALIGN_END);
    inputBox_.pack_start(fieldLayer_, Gtk::PACK_EXPAND_WIDGET);

    Symbols::set(voiceIcon_, "mic", 13);
    voiceSymbol_.set_halign(Gtk::ALIGN_CENTER);
    voiceSymbol_.pack_start(voiceIcon_, Gtk::PACK_SHRINK);
    voiceSymbol_.pack_start(waveform_, Gtk::PACK_SHRINK);
    // Microphone and waveform share one button; this keeps the waveform hidden when the box is
    // shown as a whole, until render() chooses between them.
    waveform_.set_no_show_all(true);
    roundButton(voice_, voiceSymbol_);
    voice_.set_tooltip_text(KeyTexts::voiceMode);
    voice_.signal_clicked().connect([] { Voice::shared().toggle(); });
    roundButton(stop_, stopIcon_, "stop.fill", 11);
    stop_.get_style_context()->add_class("stop");
    stop_.set_tooltip_text("Anhalten");
    stop_.signal_clicked().connect([this] {
        if (session_) session_->stop();
    });
    roundButton(send_, sendIcon_, "arrow.up", 13);
    send_.signal_clicked().connect([this] { submit(); });
    for (auto* b : {&voice_, &stop_, &send_}) inputBox_.pack_start(*b, Gtk::PACK_SHRINK);
    pack_start(inputBox_, Gtk::PACK_SHRINK);
    inputBox_.show_all();
    // The order matters again: show_all() has to reach the icons inside these two buttons first,
    // and then render() alone decides about the buttons.
    stop_.set_no_show_all(true);
    send_.set_no_show_all(true);

    // Connected before the default handler, so that onKey() can take Return before the text view
    // inserts a line break.
    field_.signal_key_press_event().connect(sigc::mem_fun(*this, &Composer::onKey), false);
    g_signal_connect(field_.gobj(), "preedit-changed", G_CALLBACK(+[](GtkTextView*, const char* preedit, Composer* self) {
                         // Set while the input method shows unfinished text; onKey() then leaves
                         // Return to it.
                         self->composing_ = preedit && *preedit;
                     }),
                     this);
    // Runs for typing and for setInput() alike, so the placeholder and the send button follow the
    // text from either source.
    field_.get_buffer()->signal_changed().connect([this] { render(); });
    field_.signal_focus_in_event().connect([this](GdkEventFocus*) {
        focused_ = true;
        renderBorder();
        return false;
    });
    field_.signal_focus_out_event().connect([this](GdkEventFocus*) {
        focused_ = false;
        renderBorder();
        return false;
    });
    field_.signal_realize().connect([this] {
        int w = 0;
        // Measured once the widget is realized, in the field's own font. The 8 is its top and
        // bottom margin of 4 each: a line of 17 pixels gives a minimum of 25 and, at seven lines,
        // a maximum of 127.
        field_.create_pango_layout("Xg")->get_pixel_size(w, lineHeight_);
        scroller_.set_min_content_height(lineHeight_ + 8);
        scroller_.set_max_content_height(maxLines * lineHeight_ + 8);
    });

    connections_.push_back(browser_.selectedID.observe([this] { watchSelectedTab(); }));
    // The list is watched as well as the selection; when the tab turns out to be the same,
    // watchSelectedTab() returns early.
    connections_.push_back(browser_.tabs.observe([this] { watchSelectedTab(); }));
    connections_.push_back(hub_.helpers.observe([this] { render(); }));
    connections_.push_back(Voice::shared().active.observe([this] { render(); }));
    watchSelectedTab();
}

Composer::~Composer() {
    for (auto* list : {&connections_, &sessionConnections_, &tabConnections_})
        for (auto& c : *list) c.disconnect();
}

// Moves the composer to another conversation; the text in the field stays. Null is accepted and
// leaves the last state drawn.
void Composer::setSession(std::shared_ptr<ChatSession> session) {
    if (session == session_) return;
    for (auto& c : sessionConnections_) c.disconnect();
    sessionConnections_.clear();
    session_ = std::move(session);
    if (session_) {
        sessionConnections_.push_back(session_->isRunning.observe([this] { render(); }));
        sessionConnections_.push_back(session_->helperID.observe([this] { render(); }));
    }
    // One voice strip, which render() keeps on the panel's helper. Its place
    // is shown only while the strip is, so that it takes no spacing either.
    if (session_ && voiceSlot_.get_children().empty())
        if (auto* strip = SlotViews::voiceStrip(hub_.helper(session_->helperID.get()))) {
            // Null if the slot supplies some other widget; it is still shown, but render() passes
            // it no helper.
            voiceStrip_ = dynamic_cast<VoiceStrip*>(strip);
            voiceSlot_.pack_start(*strip, Gtk::PACK_EXPAND_WIDGET);
            auto follow = [this, strip] { voiceSlot_.set_visible(strip->get_visible()); };
            strip->property_visible().signal_changed().connect(follow);
            // The signal reports changes alone, so the state at the start has to be taken over by
            // hand.
            follow();
        }
    render();
}

std::string Composer::input() const { return field_.get_buffer()->get_text(); }

void Composer::setInput(const std::string& text) { field_.get_buffer()->set_text(text); }

void Composer::focus() { field_.grab_focus(); }

// Text that is not sendable stays in the field. The rest works on a copy, since clearing the field
// also runs render().
void Composer::submit() {
    const std::string text = input();
    if (!ComposerState::sendable(text)) return;
    setInput("");
    // The panel's conversation as of now, which may have changed since.
    hub_.panelSession()->send(text, includePage_, /*spoken=*/false);
}

// True keeps the key from the text view. Return on text that cannot be sent is taken too, so it
// adds no blank line.
bool Composer::onKey(GdkEventKey* event) {
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter) return false;
    if (composing_) return false;                        // the input method takes it
    if (event->state & GDK_SHIFT_MASK) return false;     // a line break
    submit();
    return true;
}

// Ties the page chip to the tab selected now: the old tab's observers and icon go before the new
// ones are made. Without a tab there are no observers, so the early return does not apply and the
// chip is simply hidden again.
void Composer::watchSelectedTab() {
    auto tab = browser_.selected();
    if (tab == tab_ && !tabConnections_.empty()) return;
    for (auto& c : tabConnections_) c.disconnect();
    tabConnections_.clear();
    tab_ = tab;
    if (pageIcon_) gtk_widget_destroy(GTK_WIDGET(pageIcon_->gobj()));
    pageIcon_ = nullptr;
    if (tab_) {
        tabConnections_.push_back(tab_->url.observe([this] { renderPageChip(); }));
        tabConnections_.push_back(tab_->title.observe([this] { renderPageChip(); }));
        pageIcon_ = Gtk::make_managed<TabIconView>(tab_, 13);
        pageChipRow_.pack_start(*pageIcon_, Gtk::PACK_SHRINK);
        // Packed last but drawn first, in front of the title and the mark.
        pageChipRow_.reorder_child(*pageIcon_, 0);
        // The chip's show_all() ran in the constructor, so an icon added later has to be shown by
        // itself.
        pageIcon_->show();
    }
    renderPageChip();
}

void Composer::renderPageChip() {
    // A tab without an address has no page to offer. Hiding the chip leaves includePage_ as it
    // was.
    const bool shown = tab_ && tab_->url.get();
    pageChip_.set_visible(shown);
    if (!shown) return;
    pageTitle_.set_text(cutForView(tab_->displayTitle()));
    Symbols::set(pageMark_, includePage_ ? "checkmark" : "plus", 9);
    pageChip_.set_tooltip_text(ComposerState::pageChipTooltip(includePage_));
    auto style = pageChip_.get_style_context();
    if (includePage_) style->add_class("included");
    else style->remove_class("included");
}

// Brings everything that depends on helper, running state, text or voice up to date. It runs on
// each change of the text, so it has to stay cheap.
void Composer::render() {
    if (!session_) return;
    const auto helper = hub_.helper(session_->helperID.get());
    if (voiceStrip_) voiceStrip_->setHelper(helper);
    const bool running = session_->isRunning.get();
    const std::string text = input();
    placeholder_.set_text(ComposerState::placeholder(helper.name, running));
    placeholder_.set_visible(text.empty());

    const auto buttons = ComposerState::buttons(running, text);
    stop_.set_visible(buttons.stop);
    send_.set_visible(buttons.send);
    send_.set_tooltip_text(buttons.sendTooltip);
    auto sendStyle = send_.get_style_context();
    // The two classes exclude each other, so the opposite one is taken off first.
    sendStyle->remove_class(buttons.sendReady ? "idle" : "send-ready");
    sendStyle->add_class(buttons.sendReady ? "send-ready" : "idle");

    const bool voiceOn = Voice::shared().active.get();
    voiceIcon_.set_visible(!voiceOn);
    waveform_.set_visible(voiceOn);
    auto voiceRule = "background-color: " + (voiceOn ? Theme::helperColour(helper.hue) : Theme::barkHover).css() + ";";
    // Compared with the rule set last, so that typing does not load the same style again and
    // again.
    if (voiceRule != voiceRule_) Style::setOwnRules(voice_, voiceRule_ = voiceRule);
    renderBorder();
}

void Composer::renderBorder() {
    Rgba ring = Theme::thorn;
    // Without a session there is no helper to take a hue from, and the ring keeps its resting
    // colour even with the focus.
    if (focused_ && session_) ring = Theme::helperColour(hub_.helper(session_->helperID.get()).hue).opacity(0.7);
    // An inset shadow takes no space, so the change of focus recolours the ring without moving the
    // layout.
    auto ringRule = "box-shadow: inset 0 0 0 1.2px " + ring.css() + ";";
    if (ringRule != ringRule_) Style::setOwnRules(inputBox_, ringRule_ = ringRule);
}

}  // namespace kv
