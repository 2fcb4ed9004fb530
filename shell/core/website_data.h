// Where the web view keeps its website data (local storage, which holds the account list) and its
// cache. Both live in folders of their own that no grant of the page names, so no page call can
// read or replace them, and both are private to the user.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "manifest/host_config.h"

namespace shell {

// <user state folder>/<identifier>/webview ($XDG_STATE_HOME, usually ~/.local/state), or the
// window's own data folder when its settings name one.
std::filesystem::path websiteDataFolder(std::string_view identifier,
                                        const manifest::WindowSpec& windowSettings);

// <user cache folder>/<identifier>/webview: only what WebKit can fetch or build again.
std::filesystem::path websiteCacheFolder(std::string_view identifier);

// Where earlier releases kept the website data: inside the application-data folder, which the
// page's grants cover.
std::filesystem::path formerWebsiteDataFolder(std::string_view identifier);

// Makes the website data folder ready before the web view's data manager is made: data left in
// the former folder is moved there (only when the folder is the default one and holds nothing
// yet; when both exist the new one is kept and the former left alone), and the folder is made
// private (0700). Answers the folder. Safe to call more than once.
common::Result<std::filesystem::path> prepareWebsiteDataFolder(
    std::string_view identifier, const manifest::WindowSpec& windowSettings);

// Moves the folder `former` to `current` when `former` exists and `current` does not; across file
// systems by copying first, so that a failure leaves `former` whole. Otherwise does nothing.
common::Result<void> moveFormerWebsiteData(const std::filesystem::path& former,
                                           const std::filesystem::path& current);

}  // namespace shell
