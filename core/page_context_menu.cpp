#include "core/page_context_menu.h"

namespace kv::PageContextMenu {
namespace {

// The label of a stock item whose engine words differ from the window's.
const char* ownLabel(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return "Link in neuem _Tab öffnen";
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW: return "_Bild in neuem Tab öffnen";
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW: return "_Rahmen in neuem Tab öffnen";
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW: return "_Video in neuem Tab öffnen";
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return "_Audio in neuem Tab öffnen";
        default: return nullptr;
    }
}

// Separators left at an edge or next to each other by a removed item go too.
void tidySeparators(WebKitContextMenu* menu) {
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    bool afterSeparator = true;  // the top edge counts as one
    WebKitContextMenuItem* last = nullptr;
    for (GList* l = items; l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        const bool separator = webkit_context_menu_item_is_separator(item);
        if (separator && afterSeparator) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        afterSeparator = separator;
        last = item;
    }
    g_list_free(items);
    if (last && webkit_context_menu_item_is_separator(last)) webkit_context_menu_remove(menu, last);
}

gboolean shape(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    guint position = 0;
    for (GList* l = items; l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
        // The engine's items without a stock action have no German words
        // ("Copy Link with Highlight"), and their label cannot be changed
        // while their action is kept.
        if (action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT || action == WEBKIT_CONTEXT_MENU_ACTION_CUSTOM) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        if (const char* label = ownLabel(action)) {
            webkit_context_menu_insert(menu, webkit_context_menu_item_new_from_stock_action_with_label(action, label),
                                       gint(position));
            webkit_context_menu_remove(menu, item);
        }
        ++position;
    }
    g_list_free(items);
    tidySeparators(menu);
    return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu
}

}  // namespace

void attach(WebKitWebView* view) { g_signal_connect(view, "context-menu", G_CALLBACK(shape), nullptr); }

}  // namespace kv::PageContextMenu
