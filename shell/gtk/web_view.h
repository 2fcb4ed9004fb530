// The web context (persistent website data in the user's folders, the application's scheme) and
// the web view of a window, with the settings of its WindowSpec.
#pragma once

#include <webkit2/webkit2.h>

#include "common/result.h"
#include "manifest/asset_provider.h"
#include "manifest/host_config.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell {

// A context whose data persists across runs (none for an incognito window) and that serves the
// provider under the application's scheme. The application-data folder and the web view's data
// and cache folders (shell/core/website_data.h) are made private first, so that every file
// WebKit writes below them is the user's alone; a folder that cannot be made so is an error.
common::Result<GObjectPtr<WebKitWebContext>> createWebContext(
    const manifest::HostConfig& config, const manifest::WindowSpec& windowSettings,
    const manifest::AssetProvider& assets);

// A new (floating) web view on the context with the given content manager.
WebKitWebView* createWebView(WebKitWebContext* context, WebKitUserContentManager* content,
                             const manifest::WindowSpec& windowSettings,
                             bool controlledByAutomation);

}  // namespace shell
