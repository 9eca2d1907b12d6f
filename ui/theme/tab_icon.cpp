/*
 * Decides which icon a tab shows and paints it with cairo. The decision and the painting are
 * separate steps: of() reads the tab and has choose() settle the kind and the monogram text, and
 * draw() later paints that result. A caller can therefore keep a Choice and draw it many times
 * without splitting the address again.
 */
#include "ui/theme/tab_icon.h"

#include <gdk/gdk.h>

#include "base/host_forms.h"
#include "base/url.h"
#include "base/view_cut.h"
#include "core/tab.h"
#include "ui/theme/monogram.h"
#include "ui/theme/noxel_mark.h"
#include "ui/theme/shapes.h"
#include "ui/theme/theme.h"

namespace kv::TabIcon {
namespace {

std::string withoutWww(std::string host) {
    for (auto at = host.find("www."); at != std::string::npos; at = host.find("www.")) host.erase(at, 4);
    return host;
}

}  // namespace

Choice choose(bool hasFavicon, const std::optional<std::string>& url, const std::string& displayTitle) {
    if (hasFavicon) return {Kind::favicon, {}};
    if (!url) return {Kind::logo, {}};
    // The host as it is shown everywhere else, bounded: it is drawn at every frame.
    const std::string host = urlHost(*url);
    // An address without a host takes its monogram from the title instead.
    if (host.empty()) return {Kind::monogram, cutForView(displayTitle)};
    return {Kind::monogram, cutForView(withoutWww(shownHost(host)))};
}

void drawFavicon(cairo_t* cr, GdkPixbuf* favicon, double size) {
    cairo_save(cr);
    roundedRectPath(cr, 0, 0, size, size, 3.5);
    cairo_clip(cr);
    int w = gdk_pixbuf_get_width(favicon), h = gdk_pixbuf_get_height(favicon);
    if (w > 0 && h > 0) {
        // Maps the pixbuf's own pixels onto the square, each axis by itself: 32×16 at size 16 is
        // scaled by 0.5 and 1.
        cairo_scale(cr, size / w, size / h);
        gdk_cairo_set_source_pixbuf(cr, favicon, 0, 0);
        // The filter belongs to the source pattern, so it can only be set once the pixbuf is the
        // source.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

Choice of(const BrowserTab& tab) { return choose(bool(tab.favicon.get()), tab.url.get(), tab.displayTitle()); }

void draw(cairo_t* cr, const BrowserTab& tab, const Choice& choice, double size) {
    switch (choice.kind) {
        case Kind::favicon:
            // The choice may be older than the tab's state; if the favicon has gone since, nothing
            // is drawn.
            if (tab.favicon.get()) drawFavicon(cr, tab.favicon->get(), size);
            break;
        case Kind::logo: NoxelMark::draw(cr, Theme::noxelLight, size, std::nullopt); break;
        case Kind::monogram: Monogram::draw(cr, choice.monogramText, size); break;
    }
}

}  // namespace kv::TabIcon
