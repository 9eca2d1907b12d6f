/*
 * Keeps the look of the application in one CSS sheet and gives widgets the class names that sheet
 * knows. sheet() joins the palette, generated padding rules and the fixed rules into one text, and
 * install() puts it on the screen once. hoverButton() and plainButton() mostly just add classes,
 * so without install() their widgets keep the theme's look. setOwnRules() is for values known only
 * at run time: it hangs a small provider on a single widget, one priority step above the sheet.
 */
#include "ui/theme/style.h"

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <algorithm>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include "ui/theme/theme.h"

namespace kv::Style {
namespace {

// Sizes are pixels. Colours name the palette (@night …).
constexpr const char* rules = R"CSS(
@define-color theme_selected_bg_color @noxel;
@define-color theme_selected_fg_color @text;
@define-color theme_fg_color @text;
@define-color theme_text_color @text;
@define-color theme_bg_color @night;
@define-color theme_base_color @bark;

window.kalvorine-main, #root-view { background-color: @night; color: @text; }
#root-view label { color: inherit; }
#root-view *:link { color: @noxelLight; }
#root-view selection, #root-view *:selected { background-color: alpha(@noxel, 0.5); color: @text; }
#root-view tooltip { background-color: @bark; color: @text; }

.divider { background-color: @thorn; min-width: 1px; min-height: 1px; }
.sarvel { background-color: @sarvel; }
.night { background-color: @night; }

.hover-button, .plain-button {
  background: none; border: none; box-shadow: none; text-shadow: none; -gtk-icon-shadow: none;
  outline: none; min-height: 0; min-width: 0; color: inherit; padding: 0; border-radius: 7px;
  transition: none;
}
.hover-button:hover { background-color: @bark; }
.hover-button:active, .hover-button:checked { background-color: @barkHover; }
.hover-button:disabled { opacity: 0.35; background: none; }
.plain-button:hover, .plain-button:active, .plain-button:checked { background: none; box-shadow: none; }

/* toolbar */
.toolbar { background-color: @sarvel; min-height: 46px; padding: 0 10px; box-shadow: inset 0 -1px @thorn;
  font-size: 13px; font-weight: 500; }
.toolbar .helper-label { font-size: 12px; font-weight: 600; }
.address-field { border-radius: 9px; background-color: @bark; min-height: 30px; padding: 0 12px; margin: 0 6px; }
.address-field.focused { background-color: @barkHover; box-shadow: inset 0 0 0 1.5px alpha(@noxel, 0.8); }
.address-field entry { background: none; border: none; box-shadow: none; padding: 0; min-height: 0;
  font-size: 13px; font-weight: 400; color: @text; caret-color: @text; }
.address-field .display { font-size: 13px; font-weight: 400; }
.badge-private { color: @juice; }
.badge-lock { color: @muted; }
.badge-warning { color: @rose; }
.star-on { color: @noxelLight; }
.activity-dot { background-color: @leaf; border-radius: 4px; min-width: 7px; min-height: 7px; }

/* page area */
.floating-bar { background-color: @sarvel; box-shadow: 0 4px 12px rgba(0,0,0,0.5), inset 0 0 0 1px @thorn; }
.agent-pill { border-radius: 999px; padding: 8px 14px; background-color: alpha(@sarvel, 0.95); }
.agent-pill label.pill-text { font-size: 12.5px; font-weight: 500; color: @text; }
.agent-pill button.stop-pill { background-color: alpha(@rose, 0.9); border-radius: 999px; padding: 4px 10px;
  font-size: 12px; font-weight: 600; color: @text; }

/* assistant panel */
.ai-panel { background-color: @sarvel; }
.ai-panel .header { padding: 10px 12px 8px 12px; }
.chip { border-radius: 999px; min-height: 28px; padding: 0 6px; background-color: @bark; }
.chip.selected { padding: 0 10px; }
.chip label { font-size: 12.5px; font-weight: 600; }
.title-line { font-size: 11px; color: @faint; }
.model-badge { font-size: 10.5px; font-weight: 600; color: @muted; background-color: @bark;
  border-radius: 999px; padding: 2px 6px; }
.composer { padding: 12px; }
.page-chip { border-radius: 999px; padding: 4px 8px; font-size: 11px; background-color: @bark;
  box-shadow: inset 0 0 0 1px @thorn; color: @muted; }
.page-chip.included { background-color: alpha(@noxel, 0.22); box-shadow: inset 0 0 0 1px alpha(@noxel, 0.5); color: @text; }
.input-box { background-color: @bark; border-radius: 14px; padding: 6px 6px 6px 12px; box-shadow: inset 0 0 0 1.2px @thorn; }
.input-box textview, .input-box textview text { background: none; color: @text; font-size: 13.5px; caret-color: @text; }
.input-box .placeholder { color: @faint; font-size: 13.5px; }
.round-button { border-radius: 14px; min-width: 28px; min-height: 28px; padding: 0; color: @text; }
.round-button.idle { background-color: @barkHover; }
.round-button.send-ready { background-color: @noxel; }
.round-button.stop { background-color: @rose; }

/* transcript */
.transcript { background: none; }
.user-bubble { background-color: alpha(@noxel, 0.32); border-radius: 14px; padding: 8px 12px; font-size: 13.5px; }
.tool-line { background-color: alpha(@bark, 0.6); border-radius: 7px; padding: 4px 8px; }
.tool-line label { font-size: 11.5px; color: @muted; }
.tool-ok { color: alpha(@leaf, 0.8); }
.tool-failed { color: @rose; }
.error-row, .error-row label { color: @rose; font-size: 12px; }
.info-row { color: @faint; font-size: 11.5px; }
.thinking-row label { color: @muted; font-size: 12px; }

/* Markdown */
.md-heading { font-size: 14px; font-weight: 600; margin-top: 4px; }
.md-text { font-size: 13.5px; }
.md-number { font-size: 12.5px; font-weight: 600; color: @noxelLight; }
.md-code { font-family: monospace; font-size: 12px; background-color: @night; border-radius: 8px; padding: 10px; }
.md-table { background-color: alpha(@bark, 0.7); border-radius: 8px; padding: 10px; }
.md-table label { font-size: 12px; }
.md-table label.md-head { font-weight: 600; }

/* colours of single symbols and texts */
#root-view .muted, .login-popover .muted { color: @muted; }
#root-view .faint { color: @faint; }
#root-view .noxel-light, .login-popover .noxel-light { color: @noxelLight; }
#root-view .juice { color: @juice; }
menuitem.destructive, menuitem.destructive label { color: @rose; }
menuitem label.menu-key { color: @faint; }
menuitem.section-heading, menuitem.section-heading label { color: @faint; font-size: 11px; font-weight: 600; }
.placeholder-field entry { background: none; border: none; box-shadow: none; min-height: 0; padding: 0;
  color: @text; caret-color: @text; }
#root-view .placeholder-field label.placeholder { color: @faint; }

/* find bar and save-password banner */
.find-bar { border-radius: 11px; padding: 7px 12px; box-shadow: 0 3px 10px rgba(0,0,0,0.4), inset 0 0 0 1px @thorn; }
.save-banner { border-radius: 12px; padding: 9px 14px;
  box-shadow: 0 4px 12px rgba(0,0,0,0.45), inset 0 0 0 1px alpha(@noxel, 0.5); }
#root-view .save-banner label.banner-title { font-size: 12.5px; font-weight: 600; }
#root-view .save-banner label.banner-user { font-size: 11px; color: @muted; }
.login-popover { background-color: @sarvel; color: @text; }
.login-popover .login-heading { font-size: 12px; font-weight: 600; }

/* a page's alert, confirm and prompt */
.page-dialog-shade { background-color: rgba(0,0,0,0.35); }
.page-dialog-card { background-color: @sarvel; border-radius: 14px; padding: 16px 18px;
  box-shadow: 0 12px 30px rgba(0,0,0,0.55), inset 0 0 0 1px alpha(@noxel, 0.35); }
#root-view .page-dialog-card label.dialog-title { font-size: 13.5px; font-weight: 600; }
#root-view .page-dialog-card label.dialog-message { font-size: 12.5px; }

/* sidebar */
#root-view .sidebar label.section-heading { font-size: 10.5px; font-weight: 700; letter-spacing: 1.1px; color: @faint; }
#root-view .sidebar label.tab-count { font-size: 10.5px; font-weight: 600; color: @faint; }
#root-view .sidebar .new-tab { color: @muted; }
#root-view .sidebar label.new-tab-title { font-size: 12.5px; }
#root-view .sidebar label.new-tab-key { font-size: 10.5px; color: @faint; }
#root-view .sidebar .bookmark-tile { background-color: @bark; border-radius: 9px; }
#root-view .tab-row label.tab-title { font-size: 12.5px; font-weight: 400; }
#root-view .tab-row label.tab-title.selected { font-weight: 500; }
#root-view .tab-row label.tab-title.text { color: @text; }
#root-view .tab-row label.tab-title.muted { color: @muted; }
#root-view .tab-row label.tab-title.faint { color: @faint; }
#root-view .tab-row .tab-close { color: @muted; }
#root-view .running-helper { border-radius: 9px; padding: 6px 8px; }
#root-view .running-helper label.running-name { font-size: 11.5px; font-weight: 600; color: @text; }
#root-view .running-helper label.running-status { font-size: 10.5px; color: @muted; }

/* command palette */
.palette-dim { background-color: rgba(0,0,0,0.35); }
.palette-card { background-color: @sarvel; border-radius: 16px;
  box-shadow: 0 18px 40px rgba(0,0,0,0.55), inset 0 0 0 1px alpha(@noxel, 0.35); }
.palette-header { padding: 0 18px; }
.palette-field entry, #root-view .palette-field label.placeholder { font-size: 17px; }
.palette-row { border-radius: 9px; padding: 0 12px; }
.palette-row.selected, .palette-row.selected:hover { background-color: @barkHover; }
#root-view .palette-row label.palette-title { font-size: 13.5px; }
#root-view .palette-row label.palette-subtitle { font-size: 11px; color: @faint; }
#root-view .palette-row label.palette-enter { font-size: 12px; color: @muted; }

/* start page */
.start-page { background-image: radial-gradient(circle 520px at 50% 0, alpha(@noxel, 0.18), transparent); }
#root-view .start-page label.start-title { font-size: 30px; font-weight: 600; }
.start-field { background-color: @bark; border-radius: 14px; padding: 0 18px;
  box-shadow: inset 0 0 0 1.5px alpha(@noxel, 0.25); }
.start-field.focused { box-shadow: inset 0 0 0 1.5px alpha(@noxel, 0.8); }
.start-field entry, #root-view .start-field label.placeholder { font-size: 16px; }
#root-view .start-page label.start-section { font-size: 10.5px; font-weight: 700; letter-spacing: 1.2px; color: @faint; }
#root-view .start-page label.tile-title { font-size: 11.5px; color: @muted; }
.helper-card { background-color: @sarvel; border-radius: 11px; padding: 9px 12px; }
#root-view .helper-card label.card-name { font-size: 13px; font-weight: 600; }
#root-view .helper-card label.card-model { font-size: 10.5px; color: @faint; }

/* empty conversation */
#root-view label.empty-name { font-size: 20px; font-weight: 600; }
#root-view label.empty-instructions { font-size: 12.5px; color: @muted; }
.suggestion, .suggestion:hover, .suggestion:active { background-color: @bark; border-radius: 10px; padding: 0 12px; }
#root-view .suggestion label { font-size: 12.5px; }
#root-view .notes-line, #root-view .notes-line label { font-size: 11px; color: @faint; }

/* voice strip */
#root-view .voice-problem, #root-view .voice-problem label { font-size: 11px; color: @rose; }
.voice-strip { border-radius: 10px; padding: 6px 10px; }
#root-view .voice-strip label.speaking { font-size: 11.5px; color: @muted; }
#root-view .voice-strip label.heard { font-size: 12.5px; color: @text; }
#root-view .voice-strip label.invitation { font-size: 12.5px; color: @faint; }
#root-view .voice-strip .voice-quiet, #root-view .voice-strip .voice-quiet label { font-size: 11px; font-weight: 600; }
)CSS";

}  // namespace

// Builds the text anew at each call and keeps nothing. The result has three parts: the palette as
// named colours, the pad classes, and the fixed rules, which refer to the palette by name.
std::string sheet() {
    std::string out;
    // An entry's name becomes a CSS name, so the rules can write @night or alpha(@noxel, 0.5).
    // Whoever renames an entry in the palette has to rename it in the rules as well, for the
    // compiler does not see the link between them.
    for (const auto& entry : Theme::palette())
        out += "@define-color " + std::string(entry.name) + " " + entry.colour.css() + ";\n";
    // Makes pad-0 to pad-16, the same range hoverButton() clamps to; the two limits have to change
    // together, or a button could get a class without a rule. The selector names two classes, so
    // it outweighs the padding of 0 in the plain .hover-button rule, although that one comes later
    // in the sheet. Other rules with a single class cannot change the padding of such a button
    // either.
    for (int pad = 0; pad <= 16; ++pad) {
        auto n = std::to_string(pad);
        out += ".hover-button.pad-" + n + " { padding: " + n + "px; }\n";
    }
    return out + rules;
}

// Can be called repeatedly: once the sheet is installed, further calls return at once. It has to
// run after GTK has opened a display.
void install() {
    static bool done = false;
    if (done) return;
    auto screen = Gdk::Screen::get_default();
    if (!screen) return;
    // Set after the check for a screen, so a call that comes too early does not count and a later
    // one can still install the sheet.
    done = true;
    // What the sheet does not style falls back to the desktop theme; its dark variant suits the
    // dark palette better. The settings belong to the default screen and can be null, in which
    // case the preference is skipped.
    if (auto settings = Gtk::Settings::get_default()) settings->property_gtk_application_prefer_dark_theme() = true;
    auto css = Gtk::CssProvider::create();
    // Throws Glib::Error when GTK cannot parse the sheet, so a slip in the rules shows at the
    // first start rather than as a missing style.
    css->load_from_data(sheet());
    // Registered for the screen and not for one window, so the rules also reach menus, tooltips
    // and popovers, which can have windows of their own. The priority lies above the theme's and
    // below that of the user's own CSS. The screen holds its own reference, so css may go out of
    // scope here.
    Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Call it once per widget. Classes add up, so after a call with 8 and one with 2 the widget has
// both pad classes, and pad-8 wins because its rule stands later in the sheet.
void hoverButton(Gtk::Widget& button, int padding) {
    auto style = button.get_style_context();
    style->add_class("hover-button");
    // A padding outside the range is moved to its end: 20 becomes pad-16 and -3 becomes pad-0.
    style->add_class("pad-" + std::to_string(std::clamp(padding, 0, 16)));
    // Relief exists on buttons and not on widgets in general, hence the cast. Other widgets get
    // the classes alone.
    if (auto* b = dynamic_cast<Gtk::Button*>(&button)) b->set_relief(Gtk::RELIEF_NONE);
}

// Shares the reset of frame, padding and shadow with hover buttons but shows no highlight. In the
// sheet .plain-button:hover and :active remove the background and outweigh a rule with one class.
// A class that is to keep its background in those states has to name them too, further down, as
// .suggestion does.
void plainButton(Gtk::Widget& button) {
    button.get_style_context()->add_class("plain-button");
    if (auto* b = dynamic_cast<Gtk::Button*>(&button)) b->set_relief(Gtk::RELIEF_NONE);
}

// Takes bare declarations such as "color: red;" without a selector. A call replaces what an
// earlier call set on the same widget, so declarations that should stay must be passed again. The
// provider sits on this widget's own style context and does not apply to its children, though they
// still inherit properties such as color in the usual way.
void setOwnRules(Gtk::Widget& widget, const std::string& declarations) {
    // The provider is stored on the GObject under this key, so no table of widgets is needed and
    // nothing has to be cleaned up by hand when a widget goes.
    static const GQuark key = g_quark_from_static_string("kv-own-rules");
    // Null at the first call for a widget; there is nothing to take off then.
    auto* old = static_cast<GtkCssProvider*>(g_object_get_qdata(G_OBJECT(widget.gobj()), key));
    auto context = widget.get_style_context();
    // The stored reference keeps the old provider alive until the last line replaces it, so it can
    // still be used here. Left in place, its declarations would go on applying wherever the new
    // ones say nothing.
    if (old) gtk_style_context_remove_provider(context->gobj(), GTK_STYLE_PROVIDER(old));
    GtkCssProvider* provider = gtk_css_provider_new();
    // The star matches whatever the widget is, since the context asks this provider about that
    // widget alone.
    const std::string css = "* { " + declarations + " }";
    // No error is asked for, so a faulty declaration is not reported to the caller.
    gtk_css_provider_load_from_data(provider, css.c_str(), gssize(css.size()), nullptr);
    // One step above the sheet. Between providers GTK compares the priority before the weight of
    // the selectors, so even the plain star here beats a rule like .plain-button:hover in the
    // sheet.
    gtk_style_context_add_provider(context->gobj(), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // Hands the reference from gtk_css_provider_new() to the widget; the context has taken its
    // own. Storing the new provider releases the previous one through g_object_unref, and the end
    // of the widget releases the last, so provider must not be unreferenced here.
    g_object_set_qdata_full(G_OBJECT(widget.gobj()), key, provider, g_object_unref);
}

}  // namespace kv::Style
