/*
 * Finds the web view's data and cache folders from the XDG base folders and the application
 * identifier, and readies the data folder at startup. prepareWebsiteDataFolder first moves data
 * left in the former location into the default folder, then makes the folder private. A data
 * folder named in the window settings is used as is. The move is a rename, or, across file
 * systems, a copy built beside the target and renamed into place.
 */
#include "shell/core/website_data.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "shell/core/private_folder.h"

namespace shell {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWebsiteDataName = "webview";

// lstat does not follow links, so a symbolic link counts as there, and as no folder even when it
// points at one.
bool isThere(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool isFolder(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string moveFailure(const fs::path& former, const fs::path& current, const std::string& why) {
  return "cannot move the web view's data from " + former.string() + " to " + current.string() +
         " (" + why + "); it is still in " + former.string();
}

// The former folder lies on another file system than the new one: copy it beside its new place,
// put the copy in place in one rename, and only then remove the original.
common::Result<void> copyAcross(const fs::path& former, const fs::path& current) {
  // Sits in the target's own parent so the final rename stays on one file system: /s/app/webview
  // is built as /s/app/.webview.moving.
  const fs::path partial = current.parent_path() / ("." + current.filename().string() + ".moving");
  std::error_code error;
  // Clears whatever an interrupted earlier copy left behind.
  fs::remove_all(partial, error);
  fs::copy(former, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (!error && ::rename(partial.c_str(), current.c_str()) != 0) {
    error = std::error_code(errno, std::generic_category());
  }
  if (error) {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    return common::fail(moveFailure(former, current, error.message()));
  }
  fs::remove_all(former, error);  // the data is safe in its new place either way
  return {};
}

}  // namespace

fs::path websiteDataFolder(std::string_view identifier,
                           const manifest::WindowSpec& windowSettings) {
  if (windowSettings.dataDirectory) return *windowSettings.dataDirectory;
  return fs::path(g_get_user_state_dir()) / std::string(identifier) / kWebsiteDataName;
}

fs::path websiteCacheFolder(std::string_view identifier) {
  return fs::path(g_get_user_cache_dir()) / std::string(identifier) / kWebsiteDataName;
}

fs::path formerWebsiteDataFolder(std::string_view identifier) {
  return fs::path(g_get_user_data_dir()) / std::string(identifier) / kWebsiteDataName;
}

common::Result<void> moveFormerWebsiteData(const fs::path& former, const fs::path& current) {
  // Nothing to move, or the target is already taken: success with no change, so calling again is
  // harmless.
  if (!isFolder(former) || isThere(current)) return {};
  // The parent must exist before the rename can land there, and it is made private like the folder
  // itself.
  if (auto parent = makePrivateFolder(current.parent_path()); !parent) {
    return common::fail(moveFailure(former, current, parent.error()));
  }
  if (::rename(former.c_str(), current.c_str()) == 0) return {};
  const int error = errno;
  if (error == EXDEV) return copyAcross(former, current);
  // Another start of the program may have moved it in the meantime.
  if (!isFolder(former) && isFolder(current)) return {};
  return common::fail(moveFailure(former, current, std::strerror(error)));
}

common::Result<fs::path> prepareWebsiteDataFolder(std::string_view identifier,
                                                  const manifest::WindowSpec& windowSettings) {
  const fs::path folder = websiteDataFolder(identifier, windowSettings);
  // Only the default folder takes over data from the former location.
  if (!windowSettings.dataDirectory) {
    if (auto moved = moveFormerWebsiteData(formerWebsiteDataFolder(identifier), folder); !moved) {
      return common::fail(moved.error());
    }
  }
  if (auto made = makePrivateFolder(folder); !made) return common::fail(made.error());
  return folder;
}

}  // namespace shell
