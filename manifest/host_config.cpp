/*
 * Fills HostConfig with literal values: identity, one window, the global page bridge, the frontend
 * folder and the bundle icons. Every other field keeps its default from host_config.h.
 */
#include "manifest/host_config.h"

namespace manifest {

namespace {

constexpr char kProductName[] = "Norrivane";
constexpr char kVersion[] = "1.2.0";
// Names the per-user data folder (config.json lives there): it must never change across releases.
constexpr char kIdentifier[] = "com.brennivox.norrivane";

WindowSpec mainWindow() {
  WindowSpec window;
  window.label = "main";
  window.url = std::filesystem::path("index.html");
  window.title = kProductName;
  // x and y stay absent rather than 0, so no position is given.
  window.x.reset();
  window.y.reset();
  window.width = 800;
  window.height = 600;
  window.minWidth = 450;
  window.minHeight = 500;
  window.maxWidth = 1000;
  window.maxHeight = 900;
  return window;
}

}  // namespace

HostConfig makeHostConfig() {
  HostConfig config;
  config.productName = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;
  config.app.windows.push_back(mainWindow());
  config.app.withGlobalPageBridge = true;
  config.build.frontendDist = std::filesystem::path("../src");
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  return config;
}

}  // namespace manifest
