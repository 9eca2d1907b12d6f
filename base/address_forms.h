// The two forms of an address: the one the engine and the server get, and
// the one a person reads.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The address as the engine and the server get it: the scheme in lower
// case, the host in its ASCII form (IDNA, as GLib gives it) and in lower
// case, a default port left out, an empty path of a web address as "/", and
// path, query and fragment percent-encoded once as UTF-8 where the engine
// encodes them. Escapes already written stay as they are: an address in
// this form keeps it.
std::string normalAddress(std::string_view url);
// Whether two addresses are one however they were written.
bool sameAddress(std::string_view a, std::string_view b);

// The address as a person reads it: escapes that stand for text are
// decoded; those of characters with a meaning in an address (such as
// / ? # & = + and % itself), of bytes that are no UTF-8 text and of
// characters a person cannot see or that turn the text around stay. For a
// text the user edits and submits again, every escape of an ASCII character
// stays as well, so that the text opens the same address (a blank would
// make it a search).
enum class Readable { shown, editable };
std::string readableAddress(std::string_view url, Readable as = Readable::shown);

}  // namespace kv
