// Where the Claude Code CLI is installed, and the Anthropic API key kept in
// the keyring for the pay-per-use mode.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/task.h"

namespace kv {

class SecretStore;

struct ClaudeAccess {
    // The install locations looked at, "~" expanded, in order.
    static const std::vector<std::string>& candidates();
    // The first candidate that is an executable file, else the first candidate.
    static std::string detectPath();
    // The same among other places.
    static std::string detectPathAmong(const std::vector<std::string>& among);

    // The keyring item of the API key.
    static constexpr const char* keyService = "Kalvorine – Anthropic API-Schlüssel";
    static constexpr const char* keyAccount = "anthropic";

    // The stored key, read afresh at every call; unset when none is stored,
    // it is empty or not UTF-8, or the keyring cannot be asked.
    static Task<std::optional<std::string>> apiKey();
    // Stores the key trimmed of blanks and line breaks; a key that is then
    // empty (or unset) removes the stored one. The new key replaces the old
    // one in one step, so a failed save keeps the old key. True on success.
    static Task<bool> setAPIKey(std::optional<std::string> key);
    // The same in a given keyring (tests).
    static Task<bool> setAPIKey(std::optional<std::string> key, SecretStore& keyring);
};

}  // namespace kv
