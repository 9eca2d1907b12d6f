/*
 * Checks a user's password in one PAM transaction. checkAccountPassword() lends PAM the
 * credentials, and PAM calls converse() back for the answers while it authenticates. The
 * asynchronous form runs the same check on a detached thread, because PAM can block for seconds.
 */
#include "platform/pam_check.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace kv {
namespace {

struct Credentials {
    const std::string* user;
    const std::string* password;
};

// Answers PAM's questions: the password for hidden prompts, the user name
// for visible ones; messages need no answer.
int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    auto* credentials = static_cast<Credentials*>(data);
    // PAM releases the array and the replies with free(), so they must come from calloc and
    // strdup, not from new. Zeroed entries already are the right answer to plain messages.
    auto* replies = static_cast<pam_response*>(std::calloc(std::size_t(count), sizeof(pam_response)));
    if (!replies) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            replies[i].resp = strdup(credentials->password->c_str());
            break;
        case PAM_PROMPT_ECHO_ON:
            replies[i].resp = strdup(credentials->user->c_str());
            break;
        default:
            break;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

}  // namespace

std::string currentUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // The strings of the entry live in this buffer, so the name is returned as a copy. Without an
    // entry the result is "", which checkAccountPassword() refuses.
    std::string buffer(size > 0 ? std::size_t(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return found->pw_name;
}

bool checkAccountPassword(const std::string& user, const std::string& password) {
    if (user.empty()) return false;
    Credentials credentials{&user, &password};
    pam_conv conversation{converse, &credentials};
    pam_handle_t* handle = nullptr;
    if (pam_start(pamServiceName, user.c_str(), &conversation, &handle) != PAM_SUCCESS) return false;
    int status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // The right password is not enough: an expired account, for example, is turned down here.
    if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    pam_end(handle, status);
    return status == PAM_SUCCESS;
}

CallbackAwaiter<bool> checkAccountPasswordAsync(std::string user, std::string password) {
    return awaitCallback<bool>([user = std::move(user), password = std::move(password)](
                                   std::function<void(bool)> resolve) mutable {
        std::thread([user = std::move(user), password = std::move(password), resolve]() mutable {
            bool ok = checkAccountPassword(user, password);
            // Not memset, which the compiler may drop for a buffer that is not read again.
            explicit_bzero(password.data(), password.size());
            resolve(ok);
        }).detach();
    });
}

}  // namespace kv
