/*
 * Counts how many views linked by relation are not yet destroyed. Each view carries a Member as
 * object data, and the members of related views point to one Group; joined() sets this up,
 * shared() reads the count, and a view's end lowers it.
 */
#include "core/web_process_share.h"

#include <memory>

namespace kv::WebProcessShare {
namespace {

constexpr const char* memberKey = "kv-web-process-share";

struct Group {
    int views = 0;  // not yet destroyed
};

struct Member {
    std::shared_ptr<Group> group;
    bool counted = true;
};

// May run on "destroy" and again when the object data is freed; counted lets only the first call
// lower the number.
void leave(Member* member) {
    if (!member->counted) return;
    member->counted = false;
    --member->group->views;
}

Member* memberOf(WebKitWebView* view) { return static_cast<Member*>(g_object_get_data(G_OBJECT(view), memberKey)); }

void join(WebKitWebView* view, std::shared_ptr<Group> group) {
    ++group->views;
    auto* member = new Member{std::move(group)};
    g_object_set_data_full(G_OBJECT(view), memberKey, member, [](gpointer p) {
        auto* m = static_cast<Member*>(p);
        leave(m);
        delete m;
    });
    // A destroyed view has given its page up, however long others hold it.
    g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                         if (auto* m = memberOf(WEBKIT_WEB_VIEW(w))) leave(m);
                     }),
                     nullptr);
}

}  // namespace

void joined(WebKitWebView* view, WebKitWebView* relatedTo) {
    auto* opener = memberOf(relatedTo);
    // A popup opened from a popup finds a group here and joins it, so three live views count 3.
    if (!opener) {
        join(relatedTo, std::make_shared<Group>());
        opener = memberOf(relatedTo);
    }
    if (!memberOf(view)) join(view, opener->group);
}

bool shared(WebKitWebView* view) {
    const auto* member = memberOf(view);
    return member && member->counted && member->group->views > 1;
}

}  // namespace kv::WebProcessShare
