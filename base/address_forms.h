// The two forms of an address: the one the engine and the server get, and
// the one a person reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// The address as the engine and the server get it: the scheme in lower
// case, the host as the engine goes to it (normalHost: escapes decoded,
// IDNA, lower case, a trailing dot kept), a port without leading zeros and
// none when it is the scheme's default (http and ws 80, https and wss 443,
// ftp 21), an empty path of a web address as "/", and path, query and
// fragment percent-encoded once as UTF-8 where the engine encodes them.
// Escapes already written stay as they are, and a normal address stays as
// it is, whatever it holds.
// Where the engine writes an address otherwise, these forms still name one
// page: it also resolves "." and ".." in a path, reads "\" as "/" in a web
// address, and writes IPv4 addresses given in other forms (0x7f.1) and
// IPv6 addresses as their shortest form. The program compares addresses of
// its own making in this form and the engine's in the engine's; an address
// written in one of those other ways is at worst taken as another page (a
// new history entry), never as a page it is not.
std::string normalAddress(std::string_view url);
// Whether two addresses are one however they were written.
bool sameAddress(std::string_view a, std::string_view b);

// The length of the scheme the text begins with, before its colon; 0 without one.
std::size_t schemeOf(std::string_view text);
// The host and the path of an address as the engine splits them (the
// authority ends at the first "/", "?" or "#"; a ";" is part of the host),
// each as written; empty where there is none.
struct AddressParts {
    std::string_view host, path;
};
AddressParts addressParts(std::string_view url);
// Whether the engine takes the text, as it stands, as an address: it has a
// scheme and no blank or control character, and a web address has a host
// the engine can name and a port from 0 to 65535. A stray "%" is no fault,
// as the engine takes it ("…?rabatt=50%" goes out as typed).
bool takenAsAddress(std::string_view url);

// The address as a person reads it: escapes that stand for text are
// decoded; those of characters with a meaning in an address (such as
// / ? # & = + and % itself) and of characters that look like / ? # @ . :,
// of bytes that are no UTF-8 text and of characters a person cannot see
// (Unicode's default-ignorable ones among them) or that turn the text
// around stay. The host of a web address is never decoded: it shows as
// shownHost decides, in Unicode where that is safe; user information shows
// as written. For a text the user edits and submits again, every escape of
// an ASCII character stays as well, so that the text opens the same address
// (a blank would make it a search).
enum class Readable { shown, editable };
std::string readableAddress(std::string_view url, Readable as = Readable::shown);

}  // namespace kv
