// Key input: typing text and pressing keys and combinations.
#include <algorithm>
#include <utility>

#include "base/text.h"
#include "tools/input.h"
#include "tools/input_events.h"
#include "tools/key_names.h"
#include "tools/page_deadline.h"
#include "tools/workshop.h"

namespace kv::Input {
namespace {

using namespace detail;

// Key input goes to the focused element of the focused view: the view
// takes its window's focus first. The workshop window is never focused by
// the desktop, so it is told it has the focus, else the page would not
// count as focused (document.hasFocus()).
void takeFocus(WebKitWebView* view) {
    GtkWidget* w = GTK_WIDGET(view);
    GtkWidget* top = Workshop::windowOf(w);
    if (!top) return;
    if (gtk_window_get_focus(GTK_WINDOW(top)) != w) gtk_widget_grab_focus(w);
    if (top == Workshop::window()) Workshop::takeFocus();
}

void pressAndRelease(WebKitWebView* view, guint keyval, guint state) {
    sendKey(view, GDK_KEY_PRESS, keyval, state);
    sendKey(view, GDK_KEY_RELEASE, keyval, state);
}

// A character made of several code points (an accent on a letter, most
// emoji, flags) has no key of its own. It is handed over as an input method
// commits text: during the press of no particular key, which the engine
// shows the page as a composition of that character. Because it travels
// with the key event it keeps its place among the keys typed before and
// after it, which text inserted by an editing command would not: the engine
// holds key events back until the page has handled the one before.
//
// WebKit asks its input method about every key for an editable element;
// for a key pressed here the commit comes from us instead.
const std::string* committing = nullptr;
GType interceptedType = 0;
gboolean (*engineFilter)(WebKitInputMethodContext*, GdkEventKey*) = nullptr;

gboolean filterKey(WebKitInputMethodContext* context, GdkEventKey* event) {
    if (committing && event->type == GDK_KEY_PRESS) {
        const std::string* text = std::exchange(committing, nullptr);
        g_signal_emit_by_name(context, "committed", text->c_str());
        return TRUE;
    }
    return engineFilter(context, event);
}

bool interceptInputMethod(WebKitWebView* view) {
    WebKitInputMethodContext* context = webkit_web_view_get_input_method_context(view);
    if (!context) return false;
    const GType type = G_OBJECT_TYPE(context);
    if (!interceptedType) {
        auto* klass = WEBKIT_INPUT_METHOD_CONTEXT_GET_CLASS(context);
        engineFilter = klass->filter_key_event;
        klass->filter_key_event = filterKey;
        interceptedType = type;
    }
    return type == interceptedType;
}

void composed(WebKitWebView* view, const std::string& character) {
    if (!ready(view)) return;
    if (interceptInputMethod(view)) {
        committing = &character;
        sendKey(view, GDK_KEY_PRESS, GDK_KEY_VoidSymbol, 0);
        committing = nullptr;  // nothing editable has the focus: nothing is typed
    } else {
        sendKey(view, GDK_KEY_PRESS, GDK_KEY_VoidSymbol, 0);
        webkit_web_view_execute_editing_command_with_argument(view, "InsertText", character.c_str());
    }
    sendKey(view, GDK_KEY_RELEASE, GDK_KEY_VoidSymbol, 0);
}

// What the key of keyval makes with Shift held on the keyboard in use, as a
// key pressed with Shift does ("shift+a" is "A", "shift+1" on a US keyboard
// "!"); keyval itself when the keyboard lacks it.
guint shifted(WebKitWebView* view, guint keyval) {
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(GTK_WIDGET(view)));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint out = 0;
    if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) && count > 0 && keys[0].level == 0)
        gdk_keymap_translate_keyboard_state(keymap, keys[0].keycode, GDK_SHIFT_MASK, keys[0].group, &out, nullptr,
                                            nullptr, nullptr);
    g_free(keys);
    return out ? out : gdk_keyval_to_upper(keyval);
}

// One user-perceived character as a key, or as composed text.
void character(WebKitWebView* view, const std::string& c, guint state) {
    if (c == "\n" || c == "\r" || c == "\r\n") return pressAndRelease(view, GDK_KEY_Return, state);
    if (c == "\t") return pressAndRelease(view, GDK_KEY_Tab, state);
    std::size_t pos = 0;
    const char32_t first = nextCodePoint(c, pos);
    if (pos < c.size()) return composed(view, c);
    const guint keyval = gdk_unicode_to_keyval(guint32(first));
    pressAndRelease(view, state & GDK_SHIFT_MASK ? shifted(view, keyval) : keyval, state);
}

// Whether the page's editor can carry out the editing command now (select
// all, copy, paste, cut, undo); the page answers, within its deadline.
Task<bool> canExecute(WebKitWebView* view, const char* command) {
    struct Pending {
        std::shared_ptr<bool> can;
        std::function<void()> arrived;
    };
    auto can = std::make_shared<bool>(false);
    co_await Tools::awaitPage(Tools::tabOf(view), view, [&](GCancellable* cancellable, std::function<void()> arrived) {
        webkit_web_view_can_execute_editing_command(
            view, command, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                *pending->can = webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                pending->arrived();
            },
            new Pending{can, std::move(arrived)});
    });
    co_return *can;
}

}  // namespace

Task<void> type(WebKitWebView* view, std::string text, int delayMs) {
    ViewHold hold(view);
    takeFocus(view);
    for (const auto& c : graphemes(text)) {
        character(view, c, 0);
        co_await sleepFor(std::chrono::milliseconds(std::max(0, delayMs)));
    }
}

Task<bool> press(WebKitWebView* view, std::string text) {
    ViewHold hold(view);
    takeFocus(view);
    const auto combination = parseCombination(text);
    if (const char* command = editingCommand(combination)) {
        if (!co_await canExecute(view, command)) co_return false;
        webkit_web_view_execute_editing_command(view, command);
        co_return true;
    }
    const guint state = modifierState(combination.flags);
    if (auto keyval = namedKey(combination.key)) {
        pressAndRelease(view, *keyval, state);
        co_return true;
    }
    if (graphemeCount(combination.key) != 1) co_return false;
    character(view, combination.key, state);
    co_return true;
}

}  // namespace kv::Input
