#include "shell/gtk/web_view.h"

#include <string>

#include "shell/gtk/asset_scheme.h"

namespace shell {

std::filesystem::path websiteDataFolder(std::string_view identifier,
                                        const manifest::WindowSpec& spec) {
  if (spec.dataDirectory) return *spec.dataDirectory;
  return std::filesystem::path(g_get_user_data_dir()) / std::string(identifier) / "webview";
}

GObjectPtr<WebKitWebContext> createWebContext(const manifest::HostConfig& config,
                                              const manifest::WindowSpec& spec,
                                              const manifest::AssetProvider& assets) {
  GObjectPtr<WebKitWebsiteDataManager> data;
  if (spec.incognito) {
    data = adoptRef(webkit_website_data_manager_new_ephemeral());
  } else {
    std::string dataFolder = websiteDataFolder(config.identifier, spec).string();
    std::string cacheFolder =
        (std::filesystem::path(g_get_user_cache_dir()) / config.identifier / "webview").string();
    data = adoptRef(webkit_website_data_manager_new("base-data-directory", dataFolder.c_str(),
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
                             const manifest::WindowSpec& spec, bool controlledByAutomation) {
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "is-controlled-by-automation", controlledByAutomation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !spec.javascriptDisabled);
  webkit_settings_set_enable_developer_extras(settings, spec.devtools.value_or(false));
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (spec.userAgent) webkit_settings_set_user_agent(settings, spec.userAgent->c_str());
  if (spec.backgroundColor) {
    GdkRGBA color{spec.backgroundColor->red / 255.0, spec.backgroundColor->green / 255.0,
                  spec.backgroundColor->blue / 255.0, spec.backgroundColor->alpha / 255.0};
    webkit_web_view_set_background_color(view, &color);
  }
  return view;
}

}  // namespace shell
