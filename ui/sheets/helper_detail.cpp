/*
 * Builds one helper's header, page picker and page area once, then keeps them in step with the hub
 * and the shared page number. An edit is written to the hub through helper_; a change in the hub's
 * helpers calls refresh(), which copies the stored values back into the controls, and guard_ keeps
 * that copying from counting as a new edit. A page change runs showPage(), which swaps the widget
 * in pageHolder_ and ends in refresh(). The four fixed pages are built once, while the trigger
 * list is created and destroyed with its page.
 */
#include "ui/sheets/helper_detail.h"

#include "ui/sheets/helper_edits.h"
#include "ui/sheets/helper_pages.h"
#include "ui/sheets/trigger_list.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/style.h"
#include "ui/theme/theme.h"

namespace kv {

using namespace SheetWidgets;

namespace {

Gtk::Box* labelled(const std::string& text, Gtk::Widget& control, int width) {
    auto* row = hbox(8);
    row->pack_start(*label(text), Gtk::PACK_SHRINK);
    control.set_size_request(width, -1);
    row->pack_start(control, Gtk::PACK_SHRINK);
    row->set_valign(Gtk::ALIGN_CENTER);
    return row;
}

// The slider's filled part in the helper colour.
void tint(Gtk::Scale& scale, const Rgba& colour) {
    // The provider is kept on the widget under this key so that the next call can find and remove
    // it; otherwise providers would pile up as the hue changes.
    static const GQuark key = g_quark_from_static_string("kv-tint");
    auto context = scale.get_style_context();
    if (auto* old = static_cast<GtkCssProvider*>(g_object_get_qdata(G_OBJECT(scale.gobj()), key)))
        gtk_style_context_remove_provider(context->gobj(), GTK_STYLE_PROVIDER(old));
    GtkCssProvider* provider = gtk_css_provider_new();
    const std::string css = "highlight { background-color: " + colour.css() + "; border-color: " + colour.css() + "; }";
    gtk_css_provider_load_from_data(provider, css.c_str(), gssize(css.size()), nullptr);
    gtk_style_context_add_provider(context->gobj(), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // Hands the widget the reference from gtk_css_provider_new(). Storing it releases the previous
    // provider, so old had to be used before this point.
    g_object_set_qdata_full(G_OBJECT(scale.gobj()), key, provider, g_object_unref);
}

// Selects the entry whose id is value. A value missing from the table clears the selection rather
// than leaving the previous helper's choice visible.
void showChoice(Gtk::ComboBoxText& box, const std::string& value) {
    if (box.get_active_id().raw() == value) return;
    if (!box.set_active_id(value)) box.set_active(-1);
}

}  // namespace

// The controls get their first values from the refresh() at the end of showPage(), so the pages
// must exist before that call. deleted is passed on to the personality page.
HelperDetail::HelperDetail(SheetModels models, const Uuid& helperID, Observed<int>& page, std::function<void()> deleted)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), models_(models), helper_(models.hub, helperID), page_(page) {
    set_name("helper-detail");
    set_hexpand(true);

    // Header: logo, name and colour; the model picker on the right.
    auto* header = hbox(12);
    pad(*header, 18, 18, 0);
    const Helper h = helper_.get();
    logo_ = Gtk::make_managed<NoxelMarkView>(Theme::helperColour(h.hue), 40);
    header->pack_start(*logo_, Gtk::PACK_SHRINK);
    auto* nameAndHue = vbox(4);
    name_.set_placeholder_text("Name");
    name_.set_has_frame(false);
    name_.get_style_context()->add_class("helper-name-field");
    name_.signal_changed().connect([this] {
        // refresh() sets the text too; without this check a value read from the hub would be
        // written straight back.
        if (guard_.active()) return;
        const std::string text = name_.get_text();
        helper_.change([&](Helper& h) { h.name = text; });
    });
    nameAndHue->pack_start(name_, Gtk::PACK_SHRINK);
    hue_.set_range(0, 1);
    hue_.set_increments(0.01, 0.1);
    hue_.set_draw_value(false);
    hue_.set_tooltip_text("Farbe");
    hue_.signal_value_changed().connect([this] {
        if (guard_.active()) return;
        const double value = hue_.get_value();
        helper_.change([&](Helper& h) { h.hue = value; });
    });
    nameAndHue->pack_start(*labelled("Farbe", hue_, 200), Gtk::PACK_SHRINK);
    header->pack_start(*nameAndHue, Gtk::PACK_SHRINK);
    header->pack_start(*spacer(), Gtk::PACK_EXPAND_WIDGET);
    for (const auto& c : HelperEdits::models()) model_.append(std::string(c.value), std::string(c.label));
    model_.signal_changed().connect([this] {
        if (guard_.active() || model_.get_active_id().empty()) return;
        const std::string value = model_.get_active_id();
        helper_.change([&](Helper& h) { h.model = value; });
    });
    header->pack_start(*labelled("Modell", model_, 220), Gtk::PACK_SHRINK);
    pack_start(*header, Gtk::PACK_SHRINK);

    // Second row: the effort picker under the model picker.
    auto* second = hbox(6);
    pad(*second, 18, 0, 12);
    second->pack_start(*spacer(), Gtk::PACK_EXPAND_WIDGET);
    for (const auto& c : HelperEdits::efforts()) effort_.append(std::string(c.value), std::string(c.label));
    effort_.signal_changed().connect([this] {
        if (guard_.active() || effort_.get_active_id().empty()) return;
        const std::string value = effort_.get_active_id();
        helper_.change([&](Helper& h) { h.effort = value; });
    });
    second->pack_start(*labelled("Nachdenken", effort_, 220), Gtk::PACK_SHRINK);
    pack_start(*second, Gtk::PACK_SHRINK);

    // The page picker, segmented.
    auto* picker = hbox(0);
    picker->get_style_context()->add_class("linked");
    picker->get_style_context()->add_class("page-picker");
    picker->set_halign(Gtk::ALIGN_FILL);
    pad(*picker, 18, 0, 0);
    Gtk::RadioButton::Group group;
    const auto titles = HelperEdits::pageTitles();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* b = Gtk::make_managed<Gtk::RadioButton>(group, std::string(titles[i]));
        b->set_mode(false);
        b->set_hexpand(true);
        b->signal_toggled().connect([this, b, i] {
            // toggled also fires on the button being switched off, so just the one that became
            // active sets the page.
            if (guard_.active() || !b->get_active()) return;
            page_.set(int(i));
        });
        pageButtons_.push_back(b);
        picker->pack_start(*b, Gtk::PACK_EXPAND_WIDGET);
    }
    pack_start(*picker, Gtk::PACK_SHRINK);

    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.set_overlay_scrolling(false);  // indicators shown
    scroller_.set_vexpand(true);
    pageHolder_.get_style_context()->add_class("helper-page");
    pad(pageHolder_, 18);
    scroller_.add(pageHolder_);
    pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

    personality_ = Gtk::manage(new PersonalityPage(models_, helper_, std::move(deleted)));
    skills_ = Gtk::manage(new SkillsPage(helper_));
    toolServers_ = Gtk::manage(new ToolServersPage(helper_));
    memory_ = Gtk::manage(new MemoryPage(helper_));
    // The pages not shown wait outside the window; the detail owns them.
    for (Gtk::Widget* p : std::initializer_list<Gtk::Widget*>{personality_, skills_, toolServers_, memory_})
        p->reference();

    show_all_children();
    connections_.add(models_.hub.helpers.observe([this] { refresh(); }));
    connections_.add(page_.observe([this] { showPage(); }));
    showPage();
}

HelperDetail::~HelperDetail() {
    // Observers go first, so that none can call into a detail that is being taken apart.
    connections_.clear();
    // A fixed page leaves the holder before its extra reference is dropped; the trigger list stays
    // inside and goes with the holder.
    if (shownPage_ && shownPage_ != triggers_) pageHolder_.remove(*shownPage_);
    for (Gtk::Widget* p : std::initializer_list<Gtk::Widget*>{personality_, skills_, toolServers_, memory_})
        p->unreference();
}

// The binding changes its id first, since refresh() reads through it. The trigger list was given
// its helper id separately and refresh() does not reach it, so it is told here.
void HelperDetail::setHelper(const Uuid& helperID) {
    if (helperID == helper_.id()) return;
    helper_.setID(helperID);
    if (triggers_) triggers_->setHelper(helperID);
    refresh();
}

void HelperDetail::showPage() {
    const int page = page_.get();
    Gtk::Widget* wanted = nullptr;
    if (page == 0) wanted = personality_;
    else if (page == 1) wanted = skills_;
    else if (page == 2) wanted = toolServers_;
    else if (page == 3) wanted = memory_;
    // Page 4 and any number outside 0 to 3 mean the triggers. Going from 4 to 7, say, keeps the
    // existing list instead of building a new one, and refresh() updates the rest.
    if (!wanted && shownPage_ && shownPage_ == triggers_) {
        refresh();
        return;
    }
    if (shownPage_) {
        if (shownPage_ == triggers_) {
            gtk_widget_destroy(GTK_WIDGET(triggers_->gobj()));  // its form starts empty next time
            triggers_ = nullptr;
        } else {
            // The reference taken in the constructor keeps the page alive once the holder lets go
            // of it.
            pageHolder_.remove(*shownPage_);
        }
    }
    if (!wanted) {
        triggers_ = Gtk::make_managed<TriggerList>(models_.hub, helper_.id());
        wanted = triggers_;
    }
    shownPage_ = wanted;
    pageHolder_.pack_start(*wanted, Gtk::PACK_SHRINK);
    wanted->show();
    refresh();
}

void HelperDetail::refresh() {
    const Helper h = helper_.get();
    logo_->setColour(Theme::helperColour(h.hue));
    tint(hue_, Theme::helperColour(h.hue));
    guard_.run([&] {
        // Writing only on a difference keeps the cursor in place while the user types, because
        // set_text() would move it.
        if (name_.get_text().raw() != h.name) name_.set_text(h.name);
        if (hue_.get_value() != h.hue) hue_.set_value(h.hue);
        showChoice(model_, h.model);
        // A helper without an effort shows the default, but the guard keeps that from being
        // stored: it stays unset until the user picks one.
        showChoice(effort_, h.effort.value_or(std::string(HelperEdits::defaultEffort)));
        const int page = page_.get();
        // Maps the number to a valid button: 2 stays 2, while -1 and 9 both give 4, the last of
        // the five.
        const std::size_t button = page >= 0 && page < HelperEdits::triggerPage ? std::size_t(page)
                                                                               : std::size_t(HelperEdits::triggerPage);
        if (!pageButtons_[button]->get_active()) pageButtons_[button]->set_active(true);
    });
    if (shownPage_ == personality_) personality_->refresh();
    else if (shownPage_ == skills_) skills_->refresh();
    else if (shownPage_ == toolServers_) toolServers_->refresh();
    else if (shownPage_ == memory_) memory_->refresh();
}

}  // namespace kv
