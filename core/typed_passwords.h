// Passwords that a login tool typed into a page in this run. No tool result
// and no message to a helper may carry one: whatever a page does with a
// typed password (reads it back, shows it, writes it into an address, a
// title or an error), the helper reads "••••" in its place. A password is
// replaced where it stands as a whole, in any of the written forms that
// WrittenForms finds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "core/written_forms.h"

namespace kv::TypedPasswords {

// Kept for the life of the program, in memory only.
void remember(const std::string& password);
bool any();

// Page text that is cut to a length arrives from the page script longer by
// this many UTF-16 units and marked with the length (cutLater in the page
// scripts), so that a password reaching over the cut is seen whole before
// the text is cut. 0 while no password was typed: the page cuts itself.
std::size_t cutSlack();

// The text with every typed password replaced; the pieces marked for a cut
// are redacted first and then cut. Unchanged while no password was typed.
std::string redact(std::string_view text);

// The text blocks of tool content (a list of blocks) redacted.
Json redactContent(Json content);

// Where a typed password stands in the text.
std::vector<WrittenForms::Span> find(std::string_view text);

// For tests.
void forgetAllForTesting();

}  // namespace kv::TypedPasswords
