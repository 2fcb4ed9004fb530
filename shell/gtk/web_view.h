// The web context (persistent website data in the user's folders, the application's scheme) and
// the web view of a window, with the settings of its WindowSpec.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string_view>

#include "manifest/asset_provider.h"
#include "manifest/host_config.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell {

// Where the web view keeps local storage and its other website data:
// <user data folder>/<identifier>/webview, or the window's own data folder when it names one.
std::filesystem::path websiteDataFolder(std::string_view identifier,
                                        const manifest::WindowSpec& windowSettings);

// A context whose data persists across runs (none for an incognito window) and that serves the
// provider under the application's scheme.
GObjectPtr<WebKitWebContext> createWebContext(const manifest::HostConfig& config,
                                              const manifest::WindowSpec& windowSettings,
                                              const manifest::AssetProvider& assets);

// A new (floating) web view on the context with the given content manager.
WebKitWebView* createWebView(WebKitWebContext* context, WebKitUserContentManager* content,
                             const manifest::WindowSpec& windowSettings,
                             bool controlledByAutomation);

}  // namespace shell
