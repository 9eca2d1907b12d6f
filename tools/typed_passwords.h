// Passwords that a login tool typed into a page in this run. No tool result
// may carry one: whatever a page does with a typed password (reads it back,
// shows it, writes it into an address or an error), the helper reads
// "••••" in its place. The program's pictures of a page are not searched.
#pragma once

#include <string>

#include "base/json.h"

namespace kv::Tools::TypedPasswords {

// Kept for the life of the program, in memory only.
void remember(const std::string& password);

// The text with every typed password replaced, also where it stands written
// as a JSON string, percent-encoded for an address or a form, or escaped
// for HTML.
std::string redact(std::string text);

// The text blocks of tool content (a list of blocks) redacted.
Json redactContent(Json content);

// For tests.
void forgetAllForTesting();

}  // namespace kv::Tools::TypedPasswords
