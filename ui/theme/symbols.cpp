#include "ui/theme/symbols.h"

namespace kv::Symbols {
namespace {

struct Row {
    std::string_view symbol;
    const char* icon;
};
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
    {"waveform", "microphone-sensitivity-high-symbolic"},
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
};

}  // namespace

const char* iconName(std::string_view symbol) {
    for (const auto& row : table)
        if (row.symbol == symbol) return row.icon;
    return symbol.data();
}

Gtk::Image* image(std::string_view symbol, int pixelSize) {
    auto* img = Gtk::make_managed<Gtk::Image>();
    set(*img, symbol, pixelSize);
    return img;
}

void set(Gtk::Image& image, std::string_view symbol, int pixelSize) {
    image.set_from_icon_name(iconName(symbol), Gtk::ICON_SIZE_BUTTON);
    image.set_pixel_size(pixelSize);
}

}  // namespace kv::Symbols
