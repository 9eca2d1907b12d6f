// Desktop notifications (freedesktop, through libnotify).
//
// Notifications are posted from a thread of their own with its own main
// context, because libnotify talks to the notification server synchronously:
// a slow or hanging server never stalls the caller. Without a server nothing
// is shown and nothing is reported.
#pragma once

#include <string>

namespace kv {

struct Notifier {
    // Shows a notification with the title and the body (plain text) at once.
    // Returns immediately; thread-safe.
    static void post(std::string title, std::string body);
};

}  // namespace kv
