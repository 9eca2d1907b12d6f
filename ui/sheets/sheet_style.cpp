#include "ui/sheets/sheet_style.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "ui/theme/style.h"
#include "ui/theme/theme.h"

namespace kv::SheetStyle {
namespace {

// Sizes are pixels; the palette's names come from the window's style sheet.
constexpr const char* sheetRules = R"CSS(
.sheet { background-color: @sarvel; color: @text; }
.sheet label { color: inherit; }
.sheet *:link { color: @noxelLight; }
.sheet tooltip { background-color: @bark; color: @text; }
.sheet list, .sheet list row, .sheet scrolledwindow, .sheet viewport { background: none; }
.sheet list row { padding: 5px 14px; }
.sheet list row:hover { background-color: alpha(@bark, 0.6); }
.sheet .sheet-title { font-size: 16px; font-weight: 600; }
.sheet .muted { color: @muted; }
.sheet .faint { color: @faint; }
.sheet .leaf { color: @leaf; }
.sheet .rose { color: @rose; }
.sheet .noxel-light { color: @noxelLight; }
.sheet .raised { background-color: @bark; }
.sheet .radius-8 { border-radius: 8px; }
.sheet .radius-10 { border-radius: 10px; }
.sheet .pad-8 { padding: 8px; }
.sheet .pad-10 { padding: 10px; }
.sheet .mono { font-family: monospace; font-size: 12px; }

.helper-list { background-color: alpha(@night, 0.4); padding: 10px; }
.helper-row { border-radius: 9px; padding: 0 10px; min-height: 44px; }
.helper-row.selected, .helper-row.selected:hover { background-color: @barkHover; }
.helper-row .helper-name { font-size: 13px; font-weight: 500; }
.helper-row .helper-line { font-size: 10.5px; color: @faint; }
.helper-name-field, .helper-name-field:focus { background: none; border: none; box-shadow: none;
  font-size: 20px; font-weight: 600; color: @text; padding: 0; }
.instructions { background-color: @bark; border-radius: 10px; padding: 8px; }
.instructions textview, .instructions textview text { background: none; color: @text; font-size: 13px; }
.page-picker button { padding: 3px 10px; }

.form-group { background-color: alpha(@bark, 0.6); border-radius: 10px; padding: 4px 12px; }
.form-group > .form-row { min-height: 34px; }
.form-group > .form-row + .form-row { border-top: 1px solid @thorn; }
.sheet .form-header { font-size: 11px; font-weight: 600; color: @faint; }
.sheet .form-footer { font-size: 11px; color: @faint; }

.sheet .report { font-size: 12px; color: @leaf; }
.sheet .count-line { font-size: 11px; font-weight: 600; color: @muted; }

/* controls take the window's accent */
.sheet switch:checked { background-color: @noxel; border-color: shade(@noxel, 0.8); }
.sheet button.suggested-action { background-image: none; background-color: @noxel; border-color: shade(@noxel, 0.8); color: @text; }
.sheet button.suggested-action:hover { background-color: shade(@noxel, 1.1); }
.sheet button.suggested-action:disabled { background-color: alpha(@noxel, 0.4); }
.downloads { padding: 14px; }
progressbar.leaf progress { background-color: @leaf; border-color: @leaf; }
)CSS";

// Font sizes the views ask for by class ("size-12-5" is 12.5 px).
std::string sizeRules() {
    std::string out;
    for (const char* size : {"10.5", "11", "11.5", "12", "12.5", "13", "16", "20"}) {
        std::string name = size;
        for (auto& c : name)
            if (c == '.') c = '-';
        out += ".sheet .size-" + name + " { font-size: " + size + "px; }\n";
    }
    out += ".sheet .medium { font-weight: 500; }\n.sheet .semibold { font-weight: 600; }\n";
    return out;
}

}  // namespace

std::string rules() { return sheetRules + sizeRules(); }

void install() {
    static bool done = false;
    Style::install();
    auto screen = Gdk::Screen::get_default();
    if (done || !screen) return;
    done = true;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(rules());
    Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace kv::SheetStyle
