#include "ui/markdown/spaced_label.h"

#include <algorithm>

namespace kv {
namespace {

using HeightForWidth = void (*)(GtkWidget*, int, int*, int*, int*, int*);
HeightForWidth labelHeightForWidth = nullptr;

// The label measures its text without the spacing; the spacing between the
// lines the text takes at that width comes on top.
void spacedHeightForWidth(GtkWidget* widget, int width, int* minimum, int* natural, int* minimumBaseline,
                          int* naturalBaseline) {
    auto* label = GTK_LABEL(widget);
    auto* self = dynamic_cast<SpacedLabel*>(Glib::wrap(label));
    const int spacing = self ? self->lineSpacing() : 0;
    pango_layout_set_spacing(gtk_label_get_layout(label), 0);
    labelHeightForWidth(widget, width, minimum, natural, minimumBaseline, naturalBaseline);
    // Measuring may have made the label's layout anew.
    PangoLayout* layout = gtk_label_get_layout(label);
    PangoLayout* measure = pango_layout_copy(layout);
    pango_layout_set_spacing(measure, 0);
    pango_layout_set_width(measure, gtk_label_get_line_wrap(GTK_LABEL(widget)) ? width * PANGO_SCALE : -1);
    const int extra = spacing * std::max(0, pango_layout_get_line_count(measure) - 1);
    g_object_unref(measure);
    *minimum += extra;
    *natural += extra;
    pango_layout_set_spacing(layout, spacing * PANGO_SCALE);
}

}  // namespace

SpacedLabel::SpacedLabel(int lineSpacing) : Glib::ObjectBase("KvSpacedLabel"), lineSpacing_(lineSpacing) {
    // The class of its own takes over the label's measuring of its height.
    auto* klass = GTK_WIDGET_GET_CLASS(gobj());
    if (klass->get_preferred_height_and_baseline_for_width != spacedHeightForWidth) {
        labelHeightForWidth = klass->get_preferred_height_and_baseline_for_width;
        klass->get_preferred_height_and_baseline_for_width = spacedHeightForWidth;
    }
}

bool SpacedLabel::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    // The label makes its text layout anew after changes of text or style.
    pango_layout_set_spacing(gtk_label_get_layout(gobj()), lineSpacing_ * PANGO_SCALE);
    return Gtk::Label::on_draw(cr);
}

}  // namespace kv
