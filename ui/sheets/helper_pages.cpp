/*
 * Builds four form pages around one shared HelperBinding. A constructor lays out the widgets and
 * connects their handlers but reads nothing from the helper, so refresh() has to run before a page
 * shows one. From then on data goes in a circle: refresh() takes a copy of the helper and sets the
 * widgets, and a handler passes an edit to helper_.change(). The personality and skills pages set
 * their inputs inside guard_, so that their handlers do not take the setting for user input.
 * Custom skills and notes get new rows only when they differ from those last shown.
 */
#include "ui/sheets/helper_pages.h"

#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "agents/skill.h"
#include "core/browser.h"
#include "core/store.h"
#include "ui/sheets/deletion_question.h"
#include "ui/sheets/helper_edits.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"
#include "ui/theme/theme.h"
#include "voice/speaker.h"

namespace kv {

using namespace SheetWidgets;

namespace {

// A switch row: the title with its detail line on the left, the switch on the right.
Gtk::Box* switchRow(const std::string& title, const std::string& detail, Gtk::Switch* toggle, bool oneLineDetail) {
    // The texts expand and the switch does not, so the switches of rows of equal width line up at
    // the right edge.
    auto* row = hbox(10);
    auto* texts = vbox(1);
    texts->pack_start(*label(title, {"size-13", "medium"}), Gtk::PACK_SHRINK);
    Gtk::Label* detailLabel = oneLineDetail ? label(detail, {"size-11", "faint"}) : wrapped(detail, {"size-11", "faint"});
    if (oneLineDetail) oneLine(detailLabel);
    texts->pack_start(*detailLabel, Gtk::PACK_SHRINK);
    texts->set_hexpand(true);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    // Without this the switch would be stretched to the height of the two text lines.
    toggle->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*toggle, Gtk::PACK_SHRINK);
    return row;
}

// The value becomes the id of its entry, so showChoice() can find an entry by value and a changed
// handler can read the value back, whatever the order of the entries.
void fillChoices(Gtk::ComboBoxText& box, std::span<const Choice<std::string_view>> choices) {
    for (const auto& c : choices) box.append(std::string(c.value), std::string(c.label));
}

// Shows the entry of the value, or none when the table has no such value.
void showChoice(Gtk::ComboBoxText& box, const std::string& value) {
    // Leaves an entry that is already active alone, so no changed signal fires for it.
    if (box.get_active_id().raw() == value) return;
    // A value that is not in the box makes set_active_id() fail and leave the old entry active; -1
    // clears it, so the box does not show another value's label.
    if (!box.set_active_id(value)) box.set_active(-1);
}

}  // namespace

// ---- personality ----------------------------------------------------------

PersonalityPage::PersonalityPage(SheetModels models, HelperBinding& helper, std::function<void()> deleted)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), models_(models), helper_(helper), deleted_(std::move(deleted)) {
    set_name("personality-page");
    pack_start(*label("Wer ist dieser Helfer, und wie soll er arbeiten?", {"size-12", "muted"}), Gtk::PACK_SHRINK);

    auto* editor = vbox(0);
    editor->get_style_context()->add_class("instructions");
    instructions_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    instructions_.set_size_request(-1, 200 - 16);
    instructions_.set_vexpand(true);
    // set_text() in refresh() deletes the old text and then inserts the new one, and this signal
    // fires for both steps. Without the guard the first would write an empty instruction into the
    // helper.
    instructions_.get_buffer()->signal_changed().connect([this] {
        if (guard_.active()) return;
        const std::string text = instructions_.get_buffer()->get_text();
        helper_.change([&](Helper& h) { h.instructions = text; });
    });
    editor->pack_start(instructions_, Gtk::PACK_EXPAND_WIDGET);
    pack_start(*editor, Gtk::PACK_SHRINK);

    auto* voiceRow = hbox(10);
    voiceRow->set_margin_top(4);
    voiceRow->set_margin_bottom(4);
    voiceRow->pack_start(*label("Stimme", {"size-12", "muted"}), Gtk::PACK_SHRINK);
    fillChoices(voice_, HelperEdits::voices());
    voice_.set_size_request(220, -1);
    voice_.signal_changed().connect([this] {
        // The id is empty while no entry is active, as after showChoice() met an unknown value.
        // The helper then keeps the voice it has.
        if (guard_.active() || voice_.get_active_id().empty()) return;
        const std::string id = voice_.get_active_id();
        helper_.change([&](Helper& h) { h.voice = id; });
    });
    voiceRow->pack_start(voice_, Gtk::PACK_SHRINK);
    // Speeds are numbers and get no id; a row is matched to its speed by position alone. Row 2
    // stands for speeds()[2], so the rows must be added in the table's order.
    for (const auto& c : HelperEdits::speeds()) speed_.append(std::string(c.label));
    speed_.set_size_request(100, -1);
    speed_.signal_changed().connect([this] {
        const int index = speed_.get_active_row_number();
        if (guard_.active() || index < 0) return;
        const double value = HelperEdits::speeds()[std::size_t(index)].value;
        helper_.change([&](Helper& h) { h.speed = value; });
    });
    voiceRow->pack_start(speed_, Gtk::PACK_SHRINK);
    // Reads the helper at the click, not when the page was built, so name, voice and speed all
    // come from one current copy.
    sample_.signal_clicked().connect([this] {
        Helper h = helper_.get();
        Speaker::shared().say(HelperEdits::sampleSentence(models_.store.settings->userName, h.name), h);
    });
    voiceRow->pack_start(sample_, Gtk::PACK_SHRINK);
    pack_start(*voiceRow, Gtk::PACK_SHRINK);

    auto* actions = hbox(6);
    start_.signal_clicked().connect([this] { startConversationNow(); });
    actions->pack_start(start_, Gtk::PACK_SHRINK);
    actions->pack_start(*spacer(), Gtk::PACK_EXPAND_WIDGET);
    delete_.get_style_context()->add_class("destructive-action");
    delete_.signal_clicked().connect([this] { deleteNow(); });
    actions->pack_start(delete_, Gtk::PACK_SHRINK);
    pack_start(*actions, Gtk::PACK_SHRINK);
    show_all_children();
    // A later show_all() on a parent would otherwise bring back the button after refresh() has
    // hidden it.
    delete_.set_no_show_all(true);
}

// Each widget is compared before it is set, and all inputs are set under the guard, so a refresh
// writes nothing back to the helper.
void PersonalityPage::refresh() {
    const Helper h = helper_.get();
    guard_.run([&] {
        auto buffer = instructions_.get_buffer();
        // Setting equal text again would move the cursor, which would disturb typing when a
        // refresh follows the user's own edit.
        if (buffer->get_text().raw() != h.instructions) buffer->set_text(h.instructions);
        // A helper without a voice or speed of its own shows the default. The guard keeps that
        // default from being stored as if it had been chosen.
        showChoice(voice_, h.voice.value_or(std::string(HelperEdits::defaultVoice)));
        auto index = choiceIndex(HelperEdits::speeds(), h.speed.value_or(HelperEdits::defaultSpeed));
        // A speed at position 2 of the table activates row 2; a speed that is not in the table
        // activates -1, which is no row.
        if (speed_.get_active_row_number() != (index ? int(*index) : -1)) speed_.set_active(index ? int(*index) : -1);
    });
    start_.set_label(HelperEdits::startConversationLabel(h.name));
    // With one helper the button is hidden, with two or more it shows.
    delete_.set_visible(helper_.hub().helpers->size() >= 2);
}

// Closing the sheet comes last, because this page belongs to it: no member is used after that
// step.
void PersonalityPage::startConversationNow() {
    models_.hub.newChat(helper_.id());
    models_.store.settings.modify([](Settings& s) { s.showAIPanel = true; });
    models_.browser.sheet.set(std::nullopt);
}

// Name and id come from the same copy, so the helper named in the question is the one deleted,
// even if the page shows another by the time of the answer.
void PersonalityPage::deleteNow() {
    const Helper h = helper_.get();
    DeletionQuestion::ask(*this, HelperEdits::deletionQuestion(h.name), HelperEdits::deletionDetail,
                          sigc::bind(sigc::mem_fun(*this, &PersonalityPage::deleteConfirmed), h.id));
}

void PersonalityPage::deleteConfirmed(Uuid id) {
    // The hub removes the helper's triggers, then the helper; never the last
    // one. The page may go with the helper: nothing of it is used after.
    auto deleted = deleted_;
    // When removeHelper() answers false the callback is skipped and the page stays as it is. The
    // call goes through the local copy because deleted_ may be destroyed along with the page.
    if (helper_.hub().removeHelper(id)) deleted();
}

// ---- skills -----------------------------------------------------------------

SkillsPage::SkillsPage(HelperBinding& helper) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), helper_(helper) {
    set_name("skills-page");
    // The switches are stored in the order of Skill::all(), and refresh() uses the same index for
    // both. The table must therefore keep its length and order while the page lives.
    for (const auto& skill : Skill::all()) {
        auto* toggle = Gtk::make_managed<Gtk::Switch>();
        const std::string id = skill.id;
        toggle->property_active().signal_changed().connect([this, toggle, id] {
            // The property signal also fires when refresh() sets the switch, not just on a click.
            if (guard_.active()) return;
            const bool on = toggle->get_active();
            helper_.change([&](Helper& h) { HelperEdits::setSkill(h, id, on); });
        });
        switches_.push_back(toggle);
        pack_start(*switchRow(skill.name, skill.detail, toggle, false), Gtk::PACK_SHRINK);
    }
    auto* divider = Gtk::make_managed<Gtk::Separator>();
    divider->set_margin_top(6);
    divider->set_margin_bottom(6);
    pack_start(*divider, Gtk::PACK_SHRINK);
    pack_start(*label("Eigene Fähigkeiten", {"size-12", "semibold", "muted"}), Gtk::PACK_SHRINK);
    pack_start(custom_, Gtk::PACK_SHRINK);

    auto* form = hbox(6);
    name_.set_placeholder_text("Name");
    name_.set_size_request(140, -1);
    name_.set_width_chars(1);
    form->pack_start(name_, Gtk::PACK_SHRINK);
    prompt_.set_placeholder_text("Anweisung, z. B. „Nenne immer die Kalorien“");
    form->pack_start(prompt_, Gtk::PACK_EXPAND_WIDGET);
    add_.signal_clicked().connect([this] { addNow(); });
    form->pack_start(add_, Gtk::PACK_SHRINK);
    pack_start(*form, Gtk::PACK_SHRINK);
    show_all_children();
}

void SkillsPage::refresh() {
    const Helper h = helper_.get();
    guard_.run([&] {
        const auto& all = Skill::all();
        for (std::size_t i = 0; i < all.size(); ++i) {
            // A built-in skill is on when the helper's list holds its id; ids in that list which
            // the table does not know are ignored here.
            const bool on = std::find(h.skills.begin(), h.skills.end(), all[i].id) != h.skills.end();
            if (switches_[i]->get_active() != on) switches_[i]->set_active(on);
        }
    });
    // Rebuilding replaces the rows and their buttons, so it is skipped while the custom skills
    // equal those shown. The flag makes the first refresh go through even with an empty list.
    if (customShown_ && h.customSkills == shownCustom_) return;
    customShown_ = true;
    shownCustom_ = h.customSkills;
    clear(custom_);
    for (const auto& skill : h.customSkills) {
        auto* row = hbox(6);
        auto* texts = vbox(2);
        texts->pack_start(*wrapped(skill.name, {"size-13", "medium"}), Gtk::PACK_SHRINK);
        texts->pack_start(*wrapped(skill.prompt, {"size-11-5", "muted"}), Gtk::PACK_SHRINK);
        texts->set_hexpand(true);
        row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
        auto* remove = symbolButton("trash", "Löschen", 4);
        remove->set_valign(Gtk::ALIGN_START);
        // The handler keeps the id, since h ends with this refresh and a position would shift when
        // an earlier skill is removed.
        const Uuid id = skill.id;
        remove->signal_clicked().connect([this, id] {
            helper_.change([&](Helper& h) { HelperEdits::removeCustomSkill(h, id); });
        });
        row->pack_start(*remove, Gtk::PACK_SHRINK);
        custom_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    // New GTK widgets start hidden, so rows built after the constructor's show_all_children() have
    // to be shown here.
    custom_.show_all();
}

// The edit reports through added whether the skill was taken, which relies on change() running it
// before returning. When it was refused, both fields keep their text so the user can correct it.
void SkillsPage::addNow() {
    const std::string name = name_.get_text(), prompt = prompt_.get_text();
    bool added = false;
    helper_.change([&](Helper& h) { added = HelperEdits::addCustomSkill(h, name, prompt); });
    if (!added) return;
    name_.set_text("");
    prompt_.set_text("");
}

// ---- tool servers -------------------------------------------------------------

ToolServersPage::ToolServersPage(HelperBinding& helper) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), helper_(helper) {
    set_name("tool-servers-page");
    intro_ = wrapped("", {"size-12", "muted"});
    pack_start(*intro_, Gtk::PACK_SHRINK);
    pack_start(list_, Gtk::PACK_SHRINK);
    auto* info = hbox(5);
    info->set_margin_top(4);
    auto* icon = Symbols::image("info.circle", 12);
    icon->get_style_context()->add_class("faint");
    info->pack_start(*icon, Gtk::PACK_SHRINK);
    info->pack_start(*label("Neue Einstellungen gelten ab dem nächsten Gespräch mit diesem Helfer.", {"size-11", "faint"}),
                     Gtk::PACK_SHRINK);
    pack_start(*info, Gtk::PACK_SHRINK);
    show_all_children();
}

// Builds the rows anew each time, because the set of available servers may differ from the last
// call. Pointers taken from switches() before a refresh must not be used after it.
void ToolServersPage::refresh() {
    const Helper h = helper_.get();
    intro_->set_text(HelperEdits::toolServersIntro(h.name));
    clear(list_);
    // Emptied together with the list, since the vector holds bare pointers to the switches of the
    // old rows.
    switches_.clear();
    for (const auto& entry : ToolServers::available()) {
        auto* toggle = Gtk::make_managed<Gtk::Switch>();
        // Set before the handler is connected, so showing the current state writes nothing and no
        // guard is needed.
        toggle->set_active(HelperEdits::serverOn(h, entry.id));
        const std::string id = entry.id;
        toggle->property_active().signal_changed().connect([this, toggle, id] {
            const bool on = toggle->get_active();
            helper_.change([&](Helper& h) { HelperEdits::setServer(h, id, on); });
        });
        switches_.emplace_back(entry.id, toggle);
        list_.pack_start(*switchRow(entry.title, entry.detail, toggle, true), Gtk::PACK_SHRINK);
    }
    list_.set_visible(!switches_.empty());
    list_.show_all();
    // show_all() also shows list_ itself and so undoes the set_visible(false) above. An empty box
    // left visible would still take the page's spacing, so it is hidden last.
    if (switches_.empty()) list_.hide();
}

// ---- memory ---------------------------------------------------------------------

MemoryPage::MemoryPage(HelperBinding& helper) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), helper_(helper) {
    set_name("memory-page");
    intro_ = wrapped("", {"size-12", "muted"});
    pack_start(*intro_, Gtk::PACK_SHRINK);
    empty_ = label("Noch nichts gemerkt.", {"size-12-5", "faint"});
    empty_->set_margin_top(8);
    empty_->set_margin_bottom(8);
    pack_start(*empty_, Gtk::PACK_SHRINK);
    pack_start(rows_, Gtk::PACK_SHRINK);

    auto* form = hbox(6);
    note_.set_placeholder_text("Neue Notiz, z. B. „Ich wohne in Frankfurt“");
    note_.signal_activate().connect([this] { addMemory(); });
    form->pack_start(note_, Gtk::PACK_EXPAND_WIDGET);
    remember_.signal_clicked().connect([this] { addMemory(); });
    form->pack_start(remember_, Gtk::PACK_SHRINK);
    pack_start(*form, Gtk::PACK_SHRINK);
    show_all_children();
    // Keeps a parent's show_all() from showing the line while there are notes; refresh() alone
    // decides on it.
    empty_->set_no_show_all(true);
}

void MemoryPage::refresh() {
    const Helper h = helper_.get();
    intro_->set_text(HelperEdits::memoryIntro(h.name));
    empty_->set_visible(h.memory.empty());
    // The hue counts too, because the icons are coloured with it: another helper with the same
    // notes but a different hue needs new rows.
    if (notesShown_ && h.memory == shownNotes_ && h.hue == shownHue_) return;
    notesShown_ = true;
    shownNotes_ = h.memory;
    shownHue_ = h.hue;
    clear(rows_);
    const std::string colour = "color: " + Theme::helperColour(h.hue).css() + ";";
    for (std::size_t i = 0; i < h.memory.size(); ++i) {
        auto* row = hbox(8);
        addClasses(*row, {"raised", "radius-8", "pad-8"});
        auto* icon = Symbols::image("brain", 14);
        Style::setOwnRules(*icon, colour);
        row->pack_start(*icon, Gtk::PACK_SHRINK);
        auto* text = wrapped(h.memory[i], {"size-13"});
        text->set_selectable(true);
        text->set_hexpand(true);
        row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
        auto* remove = symbolButton("trash", "Löschen", 4);
        // Notes are plain strings and may be equal, so the position tells them apart. After note 0
        // is removed, the former note 1 is at position 0, so the rows must be refreshed before the
        // next deletion.
        remove->signal_clicked().connect([this, i] { helper_.change([&](Helper& h) { HelperEdits::removeNote(h, i); }); });
        row->pack_start(*remove, Gtk::PACK_SHRINK);
        rows_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    rows_.show_all();
}

// The field is emptied only when addNote() took the text; a refused note stays there for another
// try.
void MemoryPage::addMemory() {
    const std::string typed = note_.get_text();
    bool added = false;
    helper_.change([&](Helper& h) { added = HelperEdits::addNote(h, typed); });
    if (added) note_.set_text("");
}

}  // namespace kv
