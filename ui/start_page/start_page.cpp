/*
 * Lays out one vertically scrolling column in the constructor and from then on rebuilds two parts
 * of it, the bookmark grid and the helper cards, whenever the lists in the store and the hub
 * report a change. Return in the field goes through submit(), which turns the text into a
 * StartSubmit and lets that act on the window's models. Tiles and cards act on the same models
 * from their click handlers. The handlers hold a bare this, so the connections to the two lists
 * are kept and cut in the destructor.
 */
#include "ui/start_page/start_page.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "base/view_cut.h"
#include "agents/agent_hub.h"
#include "core/store.h"
#include "ui/capitalized.h"
#include "ui/chat_focus.h"
#include "ui/glowing_mark.h"
#include "ui/start_page/start_submit.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"
#include "ui/theme/theme.h"

namespace kv {
namespace {

// The label is managed: the container it is packed into owns it, so the caller has to pack it and
// must not delete it.
Gtk::Label* label(const std::string& text, const char* cssClass) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->get_style_context()->add_class(cssClass);
    return l;
}

// Two of these enclose the content and share the spare height. With minimums of 60 above and 40
// below, the upper one stays 20 px taller, so the content sits slightly below the middle.
Gtk::Widget* spacer(int minimum) {
    auto* s = Gtk::make_managed<Gtk::Box>();
    s->set_size_request(-1, minimum);
    s->set_vexpand(true);
    return s;
}

}  // namespace

StartPage::StartPage(const WindowModels& models) : models_(models) {
    set_name("start-page");
    get_style_context()->add_class("start-page");
    // Without horizontal scrolling the column's minimum width becomes the page's minimum width, so
    // a wide child in it would keep the window from getting narrow.
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);

    column_.set_halign(Gtk::ALIGN_FILL);
    column_.pack_start(*spacer(60), Gtk::PACK_EXPAND_WIDGET);

    column_.pack_start(*Gtk::make_managed<GlowingMarkView>(Theme::noxel, 74, Theme::juice.opacity(0.5), 24),
                      Gtk::PACK_SHRINK);
    column_.pack_start(*label("Wohin heute?", "start-title"), Gtk::PACK_SHRINK);

    // The field: 560 wide where there is room, narrower in a narrow window.
    fieldBox_.set_spacing(10);
    fieldBox_.get_style_context()->add_class("start-field");
    fieldBox_.set_size_request(-1, 50);
    fieldBox_.set_halign(Gtk::ALIGN_CENTER);
    // An entry asks for a good deal of width by default; one character lets the field shrink with
    // the window.
    field().set_width_chars(1);
    auto* glass = Symbols::image("magnifyingglass", 16);
    glass->get_style_context()->add_class("muted");
    fieldBox_.pack_start(*glass, Gtk::PACK_SHRINK);
    field_.set_valign(Gtk::ALIGN_CENTER);
    fieldBox_.pack_start(field_, Gtk::PACK_EXPAND_WIDGET);
    field().signal_activate().connect([this] { submit(); });
    // The outline belongs to the box around icon and entry, so the entry's focus is copied to the
    // box as a class. Returning false leaves the event to other handlers.
    field().signal_focus_in_event().connect([this](GdkEventFocus*) {
        fieldBox_.get_style_context()->add_class("focused");
        return false;
    });
    field().signal_focus_out_event().connect([this](GdkEventFocus*) {
        fieldBox_.get_style_context()->remove_class("focused");
        return false;
    });
    column_.pack_start(fieldBox_, Gtk::PACK_SHRINK);

    // The bookmark grid: five columns of 96 px, 14 px apart.
    // Five tiles a row, fewer where the page is too narrow for them.
    grid_.set_max_children_per_line(5);
    grid_.set_min_children_per_line(1);
    grid_.set_column_spacing(14);
    grid_.set_row_spacing(14);
    grid_.set_homogeneous(true);
    // A click is meant for the button inside a cell, so the grid keeps no selection of its own.
    grid_.set_selection_mode(Gtk::SELECTION_NONE);
    grid_.set_halign(Gtk::ALIGN_CENTER);
    // Keeps show_all_children() below from showing an empty grid; updateBookmarks() alone decides
    // whether it is visible.
    grid_.set_no_show_all(true);
    column_.pack_start(grid_, Gtk::PACK_SHRINK);

    // The helpers.
    auto* helpers = Gtk::make_managed<WidthLimit>(fieldWidth);
    helpers->set_orientation(Gtk::ORIENTATION_VERTICAL);
    helpers->set_spacing(10);
    helpers->set_halign(Gtk::ALIGN_CENTER);
    auto* heading = label("DEINE HELFER", "start-section");
    heading->set_xalign(0);
    helpers->pack_start(*heading, Gtk::PACK_SHRINK);
    cardsRow_.set_halign(Gtk::ALIGN_START);
    // The row neither wraps nor scrolls: cards that do not fit are cut off
    // at the column's edge.
    auto* cardsClip = Gtk::make_managed<Gtk::ScrolledWindow>();
    // With the external policy the row's width is not forced on the page, as POLICY_NEVER would
    // do, and no scrollbar appears. Vertically POLICY_NEVER makes the clip as high as the cards.
    cardsClip->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
    // Without this the clip would not ask for the cards' width and could end up narrower than the
    // room there is.
    cardsClip->set_propagate_natural_width(true);
    cardsClip->set_propagate_natural_height(true);
    cardsClip->set_shadow_type(Gtk::SHADOW_NONE);
    cardsClip->add(cardsRow_);
    helpers->pack_start(*cardsClip, Gtk::PACK_SHRINK);
    column_.pack_start(*helpers, Gtk::PACK_SHRINK);

    column_.pack_start(*spacer(40), Gtk::PACK_EXPAND_WIDGET);
    add(column_);
    show_all_children();

    connections_.push_back(models_.store.bookmarks.observe([this] { updateBookmarks(); }));
    connections_.push_back(models_.hub.helpers.observe([this] { updateHelpers(); }));
    // The first fill is made by hand. Both methods clear what an earlier run built, so a repeated
    // run adds no second set.
    updateBookmarks();
    updateHelpers();
}

StartPage::~StartPage() {
    for (auto& c : connections_) c.disconnect();
}

// The first time the page appears the field takes the focus; when it is mapped again later, the
// focus is left alone.
void StartPage::on_map() {
    Gtk::ScrolledWindow::on_map();
    if (focusedOnce_) return;
    focusedOnce_ = true;
    field().grab_focus();
}

void StartPage::submit() {
    const auto request = StartSubmit::of(field().get_text());
    if (request.kind == StartSubmit::Kind::nothing) return;  // the field keeps its text
    // Emptied first: opening an address replaces this page at once, and
    // nothing of it may be touched after that.
    field().set_text("");
    // The request has its own copy of the text, so emptying the field does not affect it. The
    // result, whether to empty the field, is not needed any more.
    request.perform(models_);
}

void StartPage::updateBookmarks() {
    // The children are the grid's cells, which wrap the tiles, so destroying a cell takes its
    // button along. get_children() returns a separate list, which stays intact while cells go.
    for (auto* child : grid_.get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
    // These pointers do not own the tiles and have just become stale.
    tiles_.clear();
    const auto& bookmarks = models_.store.bookmarks.get();
    for (std::size_t i = 0; i < bookmarks.size() && i < bookmarkTiles; ++i) {
        const auto& bookmark = bookmarks[i];
        auto* tile = Gtk::make_managed<Gtk::Button>();
        Style::hoverButton(*tile, 2);
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
        // 92 px plus the button's padding of 2 px on both sides makes the 96 px column.
        content->set_size_request(92, 86);
        content->set_valign(Gtk::ALIGN_CENTER);
        content->pack_start(*Gtk::make_managed<MonogramView>(bookmark.title, 44), Gtk::PACK_SHRINK);
        auto* title = label(cutForView(bookmark.title), "tile-title");
        title->set_ellipsize(Pango::ELLIPSIZE_END);
        // Makes the title's natural width tiny, so the 92 px below decide. In a homogeneous grid
        // one long title would otherwise widen the other tiles too.
        title->set_max_width_chars(1);
        title->set_size_request(92, -1);
        content->pack_start(*title, Gtk::PACK_SHRINK);
        tile->add(*content);
        // The address is copied, as the reference into the store's list need not outlive this
        // loop.
        tile->signal_clicked().connect([this, url = bookmark.url] { models_.browser.open(url, /*inNewTab=*/false); });
        grid_.add(*tile);
        tiles_.push_back(tile);
    }
    // A hidden grid also takes no spacing in the column.
    grid_.set_visible(!tiles_.empty());
    // New widgets start hidden. The call goes to the grid's children, so the grid's own
    // no-show-all flag does not stop it.
    grid_.show_all_children();
}

void StartPage::updateHelpers() {
    for (auto* child : cardsRow_.get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
    cards_.clear();
    for (const auto& helper : models_.hub.helpers.get()) {
        const Rgba colour = Theme::helperColour(helper.hue);
        auto* card = Gtk::make_managed<Gtk::Button>();
        Style::plainButton(*card);
        card->get_style_context()->add_class("helper-card");
        // The colour differs per helper, so it cannot stand in the shared sheet. These rules
        // outrank .plain-button, which sets box-shadow to none, also on hover.
        Style::setOwnRules(*card, "box-shadow: inset 0 0 0 1px " + colour.opacity(0.35).css() + ";");
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        content->pack_start(*Gtk::make_managed<NoxelMarkView>(colour, 22), Gtk::PACK_SHRINK);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 1);
        auto* name = label(helper.name, "card-name");
        auto* model = label(capitalizedWords(helper.model), "card-model");
        name->set_xalign(0);
        model->set_xalign(0);
        texts->pack_start(*name, Gtk::PACK_SHRINK);
        texts->pack_start(*model, Gtk::PACK_SHRINK);
        texts->set_valign(Gtk::ALIGN_CENTER);
        content->pack_start(*texts, Gtk::PACK_SHRINK);
        card->add(*content);
        // The helper is switched before the panel is shown and the focus asked for, so both follow
        // the choice. The id is copied for the same reason as a tile's address.
        card->signal_clicked().connect([this, id = helper.id] {
            models_.hub.switchPanel(id);
            WindowActions::showAIPanel(models_.store);
            ChatFocus::shared().ask();
        });
        cardsRow_.pack_start(*card, Gtk::PACK_SHRINK);
        cards_.push_back(card);
    }
    // Unlike the grid, the row is not hidden when empty, and its heading stays.
    cardsRow_.show_all_children();
}

}  // namespace kv
