#include "tools/pdf_tool.h"

#include <fcntl.h>
#include <unistd.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <stdexcept>

#include "base/text.h"
#include "core/downloads.h"
#include "core/tab.h"
#include "core/typed_passwords.h"
#include "mcp/tool_results.h"
#include "tools/file_move.h"
#include "tools/input_events.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"

namespace kv::Tools {
namespace {

constexpr std::size_t nameCharacters = 80;
// A file name holds 255 bytes; this leaves room for " <counter>.pdf".
constexpr std::size_t nameBytes = 240;

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

bool taken(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// Prints the page of the view into the file, without a dialog, in the
// engine's own page layout. Nothing on success, else the engine's message.
// The page renders the print: it gets the page deadline like every page
// answer, and a print finished after the wait was given up is removed.
Task<std::optional<std::string>> printToFile(std::shared_ptr<BrowserTab> tab, WebKitWebView* view,
                                             std::filesystem::path file) {
    struct Outcome {
        std::optional<std::string> error;
        bool abandoned = false;
    };
    struct Job {
        WebKitPrintOperation* operation;
        std::shared_ptr<Outcome> outcome;
        std::filesystem::path file;
        std::function<void()> arrived;
    };
    auto outcome = std::make_shared<Outcome>();
    try {
        co_await awaitPage(tab, view, [&](GCancellable*, std::function<void()> arrived) {
            auto* job = new Job{webkit_print_operation_new(view), outcome, file, std::move(arrived)};
            GtkPrintSettings* settings = gtk_print_settings_new();
            // The file printer is named in the desktop's language ("In Datei drucken").
            gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
            gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
            gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
            gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
            g_free(uri);
            webkit_print_operation_set_print_settings(job->operation, settings);
            g_object_unref(settings);
            GtkPageSetup* setup = gtk_page_setup_new();
            webkit_print_operation_set_page_setup(job->operation, setup);
            g_object_unref(setup);
            // The engine reports a failure first and then the end, as for success.
            g_signal_connect(job->operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* e, Job* j) {
                                 if (!j->outcome->error)
                                     j->outcome->error = e && e->message ? e->message : "PDF fehlgeschlagen";
                             }),
                             job);
            g_signal_connect(job->operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, Job* j) {
                                 g_signal_handlers_disconnect_by_data(op, j);
                                 if (j->outcome->abandoned) g_remove(j->file.c_str());
                                 auto arrived = std::move(j->arrived);
                                 g_object_unref(op);
                                 delete j;
                                 arrived();
                             }),
                             job);
            webkit_print_operation_print(job->operation);
        });
    } catch (...) {
        outcome->abandoned = true;
        throw;
    }
    co_return outcome->error;
}

// A fresh, empty file with a name of its own in the folder, for printing
// into before the PDF gets its real name.
std::filesystem::path temporaryFile(const std::filesystem::path& folder) {
    std::string pattern = (folder / ".kalvorine-pdf-XXXXXX").string();
    const int fd = g_mkstemp_full(pattern.data(), O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(g_strerror(errno));
    close(fd);
    return pattern;
}

// Moves the finished file to the first free name; a name taken meanwhile
// by another program is never overwritten.
std::filesystem::path giveName(const std::filesystem::path& temporary, const std::filesystem::path& folder,
                               const std::string& base) {
    for (;;) {
        const auto target = freePdfPath(folder, base);
        if (moveWithoutReplacing(temporary, target)) return target;
    }
}

// The page's own title, not the tab's: the tab keeps the last title it was
// told when a page has none.
std::string pageTitle(WebKitWebView* view, const BrowserTab& tab) {
    const char* title = webkit_web_view_get_title(view);
    const char* uri = webkit_web_view_get_uri(view);
    return BrowserTab::displayTitle(title ? title : "", uri ? std::optional<std::string>(uri) : tab.url.get());
}

}  // namespace

std::string pdfBaseName(std::string_view title) {
    std::string clean;
    for (std::size_t pos = 0; pos < title.size();) {
        const char32_t c = nextCodePoint(title, pos);
        if (c == U'/' || isControl(c)) clean += '-';
        else appendUtf8(clean, c);
    }
    return graphemePrefixWithinBytes(graphemePrefix(clean, nameCharacters), nameBytes);
}

std::filesystem::path freePdfPath(const std::filesystem::path& folder, const std::string& base) {
    auto candidate = folder / (base + ".pdf");
    for (int n = 2; taken(candidate); ++n) candidate = folder / (base + " " + std::to_string(n) + ".pdf");
    return candidate;
}

Task<Json> savePdf(Call, std::shared_ptr<BrowserTab> tab) {
    WebKitWebView* view = liveView(*tab);
    const Input::detail::ViewHold hold(view);
    const auto folder = Downloads::userFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) throw ToolError("Kein Download-Ordner gefunden.");

    // Printed under a name of its own and renamed only when complete: a
    // failed print leaves neither a half file nor a row behind.
    const auto temporary = temporaryFile(folder);
    std::optional<std::string> failure;
    try {
        failure = co_await printToFile(tab, view, temporary);
    } catch (...) {
        g_remove(temporary.c_str());
        throw;
    }
    if (failure) {
        g_remove(temporary.c_str());
        throw std::runtime_error(*failure);
    }

    std::filesystem::path file;
    try {
        // Covered before "/" becomes "-": a typed password in the title is
        // no longer found after that.
        file = giveName(temporary, folder, pdfBaseName(TypedPasswords::redactTitle(pageTitle(view, *tab))));
    } catch (...) {
        g_remove(temporary.c_str());
        throw;
    }
    DownloadItem row;
    row.name = file.filename().string();
    row.file = file;
    row.progress = 1.0;
    row.done = true;
    Downloads::shared().items.modify([&](std::vector<DownloadItem>& list) { list.insert(list.begin(), std::move(row)); });
    co_return txt("Gespeichert: " + file.string());
}

}  // namespace kv::Tools
