// What the window shell reads when it builds the application and opens its window: identity,
// the one window, security settings. Fixed at build time; created as literal values at start.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace manifest {

enum class WindowTheme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };

struct Position {
  double x = 0;
  double y = 0;
};

struct PreventOverflowMargin {
  double width = 0;
  double height = 0;
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// One window definition, under the keys of the window configuration format, in its order.
struct WindowSpec {
  std::string label = "main";
  bool create = true;
  std::filesystem::path url = "index.html";  // a page of the application's own origin
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<std::optional<PreventOverflowMargin>> preventOverflow;  // inner empty: no margin
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "Untitled window";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname;
  std::optional<WindowTheme> theme;  // absent: follow the system theme
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  std::optional<Position> trafficLightPosition;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<nlohmann::json> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<Rgba> backgroundColor;
  std::optional<BackgroundThrottling> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::filesystem::path> dataDirectory;
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
};

enum class PageBridgePattern { Plain, Isolated };

struct SecuritySettings {
  std::optional<std::string> contentSecurityPolicy;     // none: no policy header
  std::optional<std::string> devContentSecurityPolicy;  // none
  PageBridgePattern pattern = PageBridgePattern::Plain;
  bool freezePrototype = false;
  std::map<std::string, std::string> extraHeaders;  // none
  bool assetProtocolEnabled = false;
};

struct AppSection {
  std::vector<WindowSpec> windows;
  SecuritySettings security;
  bool withGlobalPageBridge = false;
};

struct BuildSection {
  std::filesystem::path frontendDist;
};

struct BundleSection {
  std::vector<std::string> icons;
  bool active = false;
};

struct HostConfig {
  std::optional<std::string> productName;
  std::optional<std::string> version;
  std::string identifier;
  AppSection app;
  BuildSection build;
  BundleSection bundle;
  std::map<std::string, nlohmann::json> serviceConfig;  // empty: every service runs on defaults
};

// The program's own configuration: the values it chose, the window shell's defaults elsewhere.
HostConfig makeHostConfig();

}  // namespace manifest
