// How a tab's web view is built: where its website data lives, media and
// user-agent settings, and the places where content filters, user scripts and
// download tracking attach.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include <sigc++/sigc++.h>

namespace kv {

// What a new web view is made from. A normal view gets its own user content
// manager and settings on the shared context of its kind. A page's popup is
// made related to its opener: the engine requires that, and the popup then
// shares the opener's context, content manager and settings.
class WebViewConfiguration {
public:
    WebViewConfiguration(bool isPrivate, WebKitWebContext* context, WebKitUserContentManager* contentManager,
                         WebKitSettings* settings, WebKitWebView* relatedView);
    ~WebViewConfiguration();
    WebViewConfiguration(const WebViewConfiguration&) = delete;
    WebViewConfiguration& operator=(const WebViewConfiguration&) = delete;

    bool isPrivate() const { return isPrivate_; }
    WebKitUserContentManager* contentManager() const { return contentManager_; }
    WebKitWebView* relatedView() const { return relatedView_; }

    // A new web view with a floating reference, as GTK widgets are made.
    WebKitWebView* createView() const;

private:
    bool isPrivate_;
    WebKitWebContext* context_;
    WebKitUserContentManager* contentManager_;
    WebKitSettings* settings_;
    WebKitWebView* relatedView_;
};

using WebViewConfigurationPtr = std::shared_ptr<const WebViewConfiguration>;

struct WebConfig {
    // Appended to the engine's user agent in place of its own version tail.
    static constexpr const char* applicationName = "Version/26.0 Safari/605.1.15";
    // The isolated script world for the program's own user scripts and script
    // message handlers, so page scripts can neither see nor post to them.
    static constexpr const char* scriptWorld = "kalvorine";

    // A fresh configuration for a tab's own web view.
    static WebViewConfigurationPtr make(bool isPrivate);
    // The configuration of a window that a page opens from opener.
    static WebViewConfigurationPtr popup(WebKitWebView* opener, bool isPrivate);

    // The normal profile: website data and cache under the data folder.
    static WebKitWebContext* persistentContext();
    // One in-memory context shared by all private tabs, made on first use and
    // kept for the life of the process.
    static WebKitWebContext* privateContext();
    static bool privateContextExists();

    // Called for every content manager that make() builds, normal and private,
    // before the first page loads: content filters, user scripts and script
    // message handlers attach here.
    using ContentSetup = std::function<void(WebKitUserContentManager*, bool isPrivate)>;
    static void addContentSetup(ContentSetup setup);

    // Every download of either context, page-started or started by the program.
    static sigc::signal<void(WebKitDownload*)>& downloadStarted();

    // The user agent every view sends.
    static const std::string& userAgent();
};

}  // namespace kv
