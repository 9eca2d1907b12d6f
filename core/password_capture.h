// Login capture: a script in the pages of normal tabs sees a login form being
// submitted and posts host, user name and password to the program, which
// offers to save the login (the window's save prompt) unless that login is
// stored already with the same password. Script and message handler live in
// the program's own script world: page scripts can neither see nor post to them.
#pragma once

#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace kv {

class Browser;
class Passwords;

class PasswordCapture {
public:
    static constexpr const char* handlerName = "kalvorinePasswort";

    // The handler of the process. From its creation on, every web view of a
    // normal tab gets the script and the handler; private tabs get neither.
    static PasswordCapture& shared();

    // The page script (runs at the end of each document, in the top frame only).
    static const std::string& script();

    // Where captured logins go; the process's window model and password store
    // unless set (tests use their own).
    Browser* browser = nullptr;
    Passwords* passwords = nullptr;

    // A message from a page of a view with this content manager: the script
    // message as JSON text.
    void receive(WebKitUserContentManager* manager, const std::string& json);

private:
    PasswordCapture();
    void install(WebKitUserContentManager* manager);
};

}  // namespace kv
