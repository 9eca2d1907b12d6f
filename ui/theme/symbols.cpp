/*
 * Turns the symbol names used by the views into icon names of the desktop's icon theme and shows
 * them in images. A new image comes from image(), which creates it and leaves the rest to set();
 * set() looks the name up through iconName() and then applies the size. Changing the symbol of an
 * existing image takes the same path. The table is constant, and no state is kept between calls.
 */
#include "ui/theme/symbols.h"

namespace kv::Symbols {
namespace {

struct Row {
    std::string_view symbol;
    const char* icon;
};
// Symbols are compared whole and case-sensitively, so "star" does not match the row "star.fill".
// Several symbols may share one icon: "arrow.up" and "chevron.up" both give "go-up-symbolic".
constexpr Row table[] = {
    {"chevron.left", "go-previous-symbolic"},
    {"chevron.right", "go-next-symbolic"},
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"xmark", "process-stop-symbolic"},
    {"star", "non-starred-symbolic"},
    {"star.fill", "starred-symbolic"},
    {"arrow.down.circle", "folder-download-symbolic"},
    {"square.and.pencil", "document-edit-symbolic"},
    {"ellipsis.circle", "view-more-symbolic"},
    {"mic", "audio-input-microphone-symbolic"},
    {"stop.fill", "media-playback-stop-symbolic"},
    {"arrow.up", "go-up-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"plus", "list-add-symbolic"},
    {"lock.fill", "changes-prevent-symbolic"},
    {"theatermasks.fill", "view-conceal-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"xmark.circle.fill", "process-stop-symbolic"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"checkmark.circle", "emblem-ok-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"eye", "view-reveal-symbolic"},
    {"eye.slash", "view-conceal-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"doc.fill", "text-x-generic-symbolic"},
    {"magnifyingglass", "system-search-symbolic"},
    {"xmark.octagon", "dialog-error-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"brain", "emoji-objects-symbolic"},
    {"chevron.up", "go-up-symbolic"},
    {"chevron.down", "go-down-symbolic"},
    {"key", "dialog-password-symbolic"},
    {"key.fill", "dialog-password-symbolic"},
    {"person.crop.circle", "avatar-default-symbolic"},
    {"clock", "preferences-system-time-symbolic"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    {"person.2.crop.square.stack", "system-users-symbolic"},
    {"command", "preferences-desktop-keyboard-shortcuts-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"theatermasks", "view-conceal-symbolic"},
    {"sidebar.right", "sidebar-show-right-symbolic"},
    {"doc.text.magnifyingglass", "edit-find-symbolic"},
    {"text.magnifyingglass", "edit-find-replace-symbolic"},
    {"pin", "view-pin-symbolic"},
    {"moon.zzz", "weather-clear-night-symbolic"},
    {"shield.lefthalf.filled", "security-medium-symbolic"},
    {"questionmark.bubble", "dialog-question-symbolic"},
    {"character.book.closed", "accessories-dictionary-symbolic"},
    {"square.stack.3d.up", "view-paged-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
};

}  // namespace

const char* iconName(std::string_view symbol) {
    for (const auto& row : table)
        if (row.symbol == symbol) return row.icon;
    // Only the pointer is passed on and the view's length is lost, so a name without a row must
    // end in a NUL, as literals and std::string contents do.
    return symbol.data();
}

Gtk::Image* image(std::string_view symbol, int pixelSize) {
    // Managed: the container the image is added to owns it and deletes it, so callers must not.
    auto* img = Gtk::make_managed<Gtk::Image>();
    set(*img, symbol, pixelSize);
    return img;
}

void set(Gtk::Image& image, std::string_view symbol, int pixelSize) {
    image.set_from_icon_name(iconName(symbol), Gtk::ICON_SIZE_BUTTON);
    // A pixel size takes precedence over the button icon size given above, so the icon follows
    // pixelSize alone.
    image.set_pixel_size(pixelSize);
}

}  // namespace kv::Symbols
