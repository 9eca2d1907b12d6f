/*
 * Builds what a web view is made from and turns it into the view. For a tab, make() takes the
 * shared context of its kind, fits a fresh content manager with the built-in scripts and the
 * registered setups, and wraps both with new settings in a configuration; popup() carries just the
 * opener. createView() then goes one of two ways, by whether there is a related view. Each context
 * is made on first use and given its download forwarding, process limits and language then. A
 * setup reaches only content managers made after it was added, so it has to be added before the
 * first make() it should affect.
 */
#include "core/web_config.h"

#include <locale.h>

#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/page_clock.h"
#include "core/page_context_menu.h"
#include "core/page_watch.h"
#include "core/typed_text.h"
#include "core/web_process_share.h"
#include "platform/file_handles.h"

namespace kv {
namespace {

// Kept inside a function so that the list exists at the first call, even one made while statics
// elsewhere are still being initialised.
std::vector<WebConfig::ContentSetup>& contentSetups() {
    static std::vector<WebConfig::ContentSetup> setups;
    return setups;
}

// Hands out the slot itself, so that privateContext() can fill it and privateContextExists() can
// look without making a context.
WebKitWebContext*& privateContextSlot() {
    static WebKitWebContext* context = nullptr;
    return context;
}

// The engine starts its web processes itself, with the program's raised
// limit on open files: each gets the limit the program was given as soon
// as it runs. The engine tells when it starts one, not when the process is
// there, so its children are looked at a few times after that.
void limitWebProcesses(WebKitWebContext* context) {
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(+[](WebKitWebContext*, gpointer) {
                         // Even the delay of 0 runs from the main loop, after this handler has
                         // returned; the last look comes two seconds after the signal.
                         for (guint after : {0u, 100u, 500u, 2000u})
                             g_timeout_add(after, [](gpointer) -> gboolean {
                                 restoreGivenFileHandleLimitOfChildren();
                                 return G_SOURCE_REMOVE;
                             }, nullptr);
                     }),
                     nullptr);
}

void forwardDownloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download) {
                         WebConfig::downloadStarted().emit(download);
                     }),
                     nullptr);
}

// The engine takes its language (the page's navigator.language, the format
// of date fields, the languages a site is asked for) from the character
// locale; a C locale names none and would make it English, so there it
// speaks the window's German.
void speakGermanWithoutLocaleLanguage(WebKitWebContext* context) {
    // With nullptr, setlocale only reports the current locale and changes nothing.
    const char* current = setlocale(LC_CTYPE, nullptr);
    const std::string_view name = current ? current : "C";
    // "C.UTF-8" goes on to German by its "C." prefix; "de_DE.UTF-8" returns here and the engine
    // keeps the locale's language.
    if (name != "C" && name != "POSIX" && !name.starts_with("C.")) return;
    const char* languages[] = {"de-DE", "de", nullptr};
    webkit_web_context_set_preferred_languages(context, languages);
}

// The caller owns the returned reference and has to drop it.
WebKitSettings* makeSettings() {
    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_fullscreen(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, TRUE);
    // Inspectable by the engine's inspector; its context-menu item is taken out (PageContextMenu).
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_user_agent(settings, WebConfig::userAgent().c_str());
    return settings;
}

}  // namespace

// Takes its own reference on each object given, so callers still release theirs. Null stays null,
// as in a popup's configuration, which holds the opener alone.
WebViewConfiguration::WebViewConfiguration(bool isPrivate, WebKitWebContext* context,
                                           WebKitUserContentManager* contentManager, WebKitSettings* settings,
                                           WebKitWebView* relatedView)
    : isPrivate_(isPrivate),
      context_(context ? WEBKIT_WEB_CONTEXT(g_object_ref(context)) : nullptr),
      contentManager_(contentManager ? WEBKIT_USER_CONTENT_MANAGER(g_object_ref(contentManager)) : nullptr),
      settings_(settings ? WEBKIT_SETTINGS(g_object_ref(settings)) : nullptr),
      relatedView_(relatedView ? WEBKIT_WEB_VIEW(g_object_ref(relatedView)) : nullptr) {}

WebViewConfiguration::~WebViewConfiguration() {
    if (relatedView_) g_object_unref(relatedView_);
    if (settings_) g_object_unref(settings_);
    if (contentManager_) g_object_unref(contentManager_);
    if (context_) g_object_unref(context_);
}

WebKitWebView* WebViewConfiguration::createView() const {
    WebKitWebView* view = nullptr;
    if (relatedView_) {
        // Context, content manager and settings come from the related view here, so the members
        // for them are not read and may be null.
        view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(relatedView_));
        WebProcessShare::joined(view, relatedView_);
    } else {
        // The engine accepts a context and a content manager only while the view is being
        // constructed, so they go in as properties; the last nullptr ends the list.
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                            contentManager_, "settings", settings_, nullptr));
    }
    PageContextMenu::attach(view);
    return view;
}

WebViewConfigurationPtr WebConfig::make(bool isPrivate) {
    auto* context = isPrivate ? privateContext() : persistentContext();
    auto* contentManager = webkit_user_content_manager_new();
    webkit_user_content_manager_remove_all_filters(contentManager);
    PageWatch::install(contentManager);
    PageClock::install(contentManager);
    TypedText::install(contentManager);
    // Setups run in the order they were added, after the built-in scripts. One that added another
    // setup from here would grow the vector under this loop.
    for (const auto& setup : contentSetups()) setup(contentManager, isPrivate);
    auto* settings = makeSettings();
    auto config = std::make_shared<WebViewConfiguration>(isPrivate, context, contentManager, settings, nullptr);
    // The configuration holds its own references by now, so those from creation are dropped. The
    // context is not released: its static slot keeps it for later calls.
    g_object_unref(settings);
    g_object_unref(contentManager);
    return config;
}

WebViewConfigurationPtr WebConfig::popup(WebKitWebView* opener, bool isPrivate) {
    return std::make_shared<WebViewConfiguration>(isPrivate, nullptr, nullptr, nullptr, opener);
}

WebKitWebContext* WebConfig::persistentContext() {
    static WebKitWebContext* context = [] {
        auto base = Files::dir() / "WebKit";
        auto data = (base / "Daten").string();
        auto cache = (base / "Cache").string();
        auto* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                        "base-cache-directory", cache.c_str(), nullptr);
        auto cookies = (base / "Daten" / "cookies.sqlite").string();
        // The engine keeps cookies in memory unless it is given a file, even where a data
        // directory is set.
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                     cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        auto* c = webkit_web_context_new_with_website_data_manager(manager);
        // The context keeps the manager alive from here on.
        g_object_unref(manager);
        forwardDownloads(c);
        limitWebProcesses(c);
        speakGermanWithoutLocaleLanguage(c);
        return c;
    }();
    return context;
}

WebKitWebContext* WebConfig::privateContext() {
    auto& context = privateContextSlot();
    if (!context) {
        context = webkit_web_context_new_ephemeral();
        forwardDownloads(context);
        limitWebProcesses(context);
        speakGermanWithoutLocaleLanguage(context);
    }
    return context;
}

bool WebConfig::privateContextExists() { return privateContextSlot() != nullptr; }

void WebConfig::addContentSetup(ContentSetup setup) { contentSetups().push_back(std::move(setup)); }

sigc::signal<void(WebKitDownload*)>& WebConfig::downloadStarted() {
    static sigc::signal<void(WebKitDownload*)> signal;
    return signal;
}

const std::string& WebConfig::userAgent() {
    static const std::string agent = [] {
        // The engine's own agent ends in its "Version/… Safari/…" tail; ours
        // takes that place, as an application name is appended elsewhere.
        auto* settings = webkit_settings_new();
        // Copied into a string because the returned text belongs to the settings, which are
        // released next.
        std::string own = webkit_settings_get_user_agent(settings);
        g_object_unref(settings);
        // Cuts from the space before the tail, so that the return below adds back exactly one: "X
        // Version/1 Safari/2" becomes "X" and then "X Version/26.0 Safari/605.1.15". Without a
        // "Version/" the cut is at " Safari/"; with neither, the name is simply appended.
        if (auto at = own.find(" Version/"); at != std::string::npos) own.erase(at);
        else if (auto safari = own.find(" Safari/"); safari != std::string::npos) own.erase(safari);
        return own + " " + applicationName;
    }();
    return agent;
}

}  // namespace kv
