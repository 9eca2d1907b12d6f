// The device-owner check before a stored password is shown or copied: a
// dialog asks for the password of the user's own account, which PAM checks.
// Tests put a stand-in behind the interface.
#pragma once

#include <memory>
#include <string>

#include "base/task.h"

namespace kv {

class OwnerAuth {
public:
    virtual ~OwnerAuth() = default;
    // Shows the reason and asks the owner to prove their presence; true only
    // when they did. A new question every call.
    virtual Task<bool> authenticate(std::string reason) = 0;

    // The account-password dialog, checked with PAM.
    static std::shared_ptr<OwnerAuth> accountPassword();
};

}  // namespace kv
