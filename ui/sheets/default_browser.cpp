/*
 * Registers the program as the user's handler for web addresses in two steps: a desktop entry is
 * written if none exists, then GIO is asked to make it the default for each scheme. The program
 * path passes through two layers of escaping on its way into the entry, first as an Exec argument,
 * then as a string value.
 */
#include "ui/sheets/default_browser.h"

#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <unistd.h>

#include <system_error>

#include "core/files.h"

namespace kv::DefaultBrowser {
namespace {

constexpr const char* schemes[] = {"x-scheme-handler/http", "x-scheme-handler/https"};

// Characters after which the Exec format wants an argument in double quotes.
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

// A string value of a desktop entry: backslash and control characters escaped.
std::string escapeValue(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

// The quoting layer is applied before escapeValue, and a reader undoes them in reverse. A
// backslash in the path thus becomes two here and four in the file. A percent sign is doubled,
// since a single one starts a field code such as %U, but does not by itself call for quotes.
std::string execArgument(std::string_view arg) {
    std::string out;
    const bool quote = arg.empty() || arg.find_first_of(reserved) != std::string_view::npos;
    if (quote) out += '"';
    for (char c : arg) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

std::string desktopEntry(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kalvorine\n"
           "GenericName=Webbrowser\n"
           "Comment=Webbrowser mit eingebauten Helfern\n"
           "Exec=" +
           escapeValue(execArgument(program)) +
           " %U\n"
           "Terminal=false\n"
           "StartupNotify=true\n"
           "Categories=Network;WebBrowser;\n"
           "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
}

std::filesystem::path desktopFile() {
    return std::filesystem::path(g_get_user_data_dir()) / "applications" / std::string(desktopID);
}

// If the link cannot be read, the bare program name is returned, which a launcher looks up in
// PATH.
std::string programPath() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("kalvorine") : self.string();
}

bool ensureDesktopFile(const std::string& program) {
    const auto path = desktopFile();
    std::error_code ec;
    // An entry already there is kept as it is, so program matters only for the first write.
    if (std::filesystem::exists(path, ec)) return true;
    std::filesystem::create_directories(path.parent_path(), ec);
    return Files::writeAtomic(path, desktopEntry(program));
}

bool makeDefault() {
    if (!ensureDesktopFile(programPath())) return false;
    // The lookup goes by ID and reads the entry from disk, so the file has to exist first; null
    // means it could not be loaded.
    GDesktopAppInfo* info = g_desktop_app_info_new(std::string(desktopID).c_str());
    if (!info) return false;
    bool all = true;
    // The call stands before "&& all" so that a failure for http does not skip https.
    for (const char* type : schemes)
        all = g_app_info_set_as_default_for_type(G_APP_INFO(info), type, nullptr) && all;
    g_object_unref(info);
    return all;
}

}  // namespace kv::DefaultBrowser
