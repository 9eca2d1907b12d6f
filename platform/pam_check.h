// Checks a password of the current user's account with PAM.
#pragma once

#include <string>

#include "base/task.h"

namespace kv {

// The PAM service the check runs under; without a file of its own in
// /etc/pam.d the system's "other" rules apply.
inline constexpr const char* pamServiceName = "kalvorine";

// The name of the account the process runs as.
std::string currentUserName();

// Authenticates user with password and checks that the account may be used.
// Blocks (a wrong password takes PAM a few seconds): call it off the main thread.
bool checkAccountPassword(const std::string& user, const std::string& password);

// The same on a worker thread; the awaiting coroutine resumes on the main thread.
CallbackAwaiter<bool> checkAccountPasswordAsync(std::string user, std::string password);

}  // namespace kv
