#include "shell/gtk/web_view.h"

#include <string>

#include "shell/core/base_directories.h"
#include "shell/core/private_folder.h"
#include "shell/core/website_data.h"
#include "shell/gtk/asset_scheme.h"

namespace shell {

common::Result<GObjectPtr<WebKitWebContext>> createWebContext(
    const manifest::HostConfig& config, const manifest::WindowSpec& windowSettings,
    const manifest::AssetProvider& assets) {
  // config.json lives in the application-data folder; the page would create it with the umask's
  // bits otherwise.
  if (auto appData = resolveBaseDirectory(BaseDirectory::AppData, config.identifier)) {
    if (auto made = makePrivateFolder(*appData); !made) return common::fail(made.error());
  }
  GObjectPtr<WebKitWebsiteDataManager> data;
  if (windowSettings.incognito) {
    data = adoptRef(webkit_website_data_manager_new_ephemeral());
  } else {
    auto dataFolder = prepareWebsiteDataFolder(config.identifier, windowSettings);
    if (!dataFolder) return common::fail(dataFolder.error());
    const std::filesystem::path cacheFolder = websiteCacheFolder(config.identifier);
    if (auto made = makePrivateFolder(cacheFolder); !made) return common::fail(made.error());
    data = adoptRef(webkit_website_data_manager_new("base-data-directory", dataFolder->c_str(),
                                                    "base-cache-directory", cacheFolder.c_str(),
                                                    nullptr));
  }
  GObjectPtr<WebKitWebContext> context =
      adoptRef(webkit_web_context_new_with_website_data_manager(data.get()));
  // One window on local files: no need for a large memory cache.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  registerAssetScheme(context.get(), assets);
  return context;
}

WebKitWebView* createWebView(WebKitWebContext* context, WebKitUserContentManager* content,
                             const manifest::WindowSpec& windowSettings,
                             bool controlledByAutomation) {
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "is-controlled-by-automation", controlledByAutomation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !windowSettings.javascriptDisabled);
  webkit_settings_set_enable_developer_extras(settings, windowSettings.devtools.value_or(false));
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page is flat: painting it is cheaper than compositing it. A long list asks for a layer per
  // card, and with them a redraw's fade-in took several times longer to the next frame (measured
  // with 1,000 cards), start-up was slower and the page process larger.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (windowSettings.userAgent)
    webkit_settings_set_user_agent(settings, windowSettings.userAgent->c_str());
  if (windowSettings.backgroundColor) {
    GdkRGBA color{windowSettings.backgroundColor->red / 255.0,
                  windowSettings.backgroundColor->green / 255.0,
                  windowSettings.backgroundColor->blue / 255.0,
                  windowSettings.backgroundColor->alpha / 255.0};
    webkit_web_view_set_background_color(view, &color);
  }
  return view;
}

}  // namespace shell
