// The complete description of the application that the host hands to the window shell.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "common/result.h"
#include "manifest/asset_provider.h"
#include "manifest/host_config.h"
#include "manifest/product_info.h"

namespace manifest {

class PermissionAuthority;

struct WindowIcon {
  std::span<const std::uint8_t> rgba;  // row after row, four bytes a pixel
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The 32 x 32 RGBA window icon of the program's own artwork.
WindowIcon defaultWindowIcon();

struct AppContext {
  AppContext();
  AppContext(AppContext&&) noexcept;
  AppContext& operator=(AppContext&&) noexcept;
  ~AppContext();

  HostConfig config;
  std::unique_ptr<AssetProvider> assets;
  WindowIcon defaultWindowIcon;
  std::optional<std::span<const std::uint8_t>> appIcon;  // absent
  ProductInfo package;
  std::unique_ptr<PermissionAuthority> authority;
  std::optional<std::span<const std::string_view>> pageScripts;  // core bridge first
};

// Assembles the context from the embedded asset table; every other value is literal data.
common::Result<AppContext> buildAppContext(AssetTable table);

// What the context-building thread runs: buildAppContext on the table the thread owns.
common::Result<AppContext> runContextBuilder(AssetTable table);

}  // namespace manifest
