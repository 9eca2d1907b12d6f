// Passwords that a login tool typed into a page in this run. No tool result
// and no message to a helper may carry one: whatever a page does with a
// typed password (reads it back, shows it, writes it into an address, a
// title or an error), the helper reads "••••" in its place. A password is
// replaced where it stands as a whole, in any of the written forms and
// renderings that WrittenForms finds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/task.h"
#include "core/written_forms.h"

namespace kv::TypedPasswords {

// Kept for the life of the program, in memory only.
void remember(const std::string& password);
bool any();

// Page text that is cut to a length arrives from the page script longer by
// this many UTF-16 units and marked with the length (cutLater in the page
// scripts), so that a password reaching over the cut is seen whole before
// the text is cut. 0 while no password was typed: the page cuts itself.
// What draws nothing, or a long run of blanks, can carry a password past
// any slack: where the text went on beyond what arrived (the mark says so),
// a beginning of a password before the cut that is still open where the
// text ends is covered, whatever follows.
std::size_t cutSlack();
// The key the page scripts write into the mark that opens such a piece.
// Only the program and its own script world know it: marks that a page
// writes (U+FDD0 to U+FDD2) never open a piece, and are dropped.
const std::string& cutKey();

// The text with every typed password replaced; the pieces marked for a cut
// are redacted first and then cut. Unchanged while no password was typed.
std::string redact(std::string_view text);

// The text with every typed password replaced, where it was cut off at its
// end: a beginning of a password that starts within the first shown bytes
// and is still open at the end is replaced too.
std::string redactCutText(std::string_view text, std::size_t shown);

// The first characters (graphemes) of the text once every typed password
// in it is covered, also one that reaches over the cut.
std::string redactedPrefix(std::string_view text, std::size_t characters);

// The engine cuts a page's title at this many UTF-16 units before the
// program sees it.
inline constexpr std::size_t engineTitleUnits = 1000;
// A page's title with every typed password replaced; a title as long as the
// engine's cut may end in the beginning of one, which is covered too.
std::string redactTitle(std::string_view title);

// The text blocks of tool content (a list of blocks) redacted.
Json redactContent(Json content);
// The same, for large texts on a thread of its own while the main loop goes
// on (the window keeps drawing); small ones at once.
Task<Json> redactContentAside(Json content);

// A file name the engine made from a page's (it writes the signs no file
// name holds as "_"), with every typed password replaced.
std::string redactFileName(std::string_view name);

// Where a typed password stands in the text, and where a beginning of one
// stands open at a cut.
std::vector<WrittenForms::Span> find(std::string_view text, const std::vector<WrittenForms::Cut>& cuts = {});

// For tests.
void forgetAllForTesting();

}  // namespace kv::TypedPasswords
