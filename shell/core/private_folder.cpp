/*
 * Makes a folder readable and writable by its owner alone. GLib creates the folder and any missing
 * parents with 0700, though it leaves existing folders alone. stat then checks that the path is a
 * directory, and group and other bits are cleared if any are set.
 */
#include "shell/core/private_folder.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace shell {

namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kGroupAndOthers = 0077;

std::string failure(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

common::Result<void> makePrivateFolder(const std::filesystem::path& folder) {
  if (g_mkdir_with_parents(folder.c_str(), kPrivateFolderMode) != 0) {
    return common::fail(failure("cannot create the folder " + folder.string(), errno));
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0)
    return common::fail(failure("cannot read " + folder.string(), errno));
  if (!S_ISDIR(info.st_mode)) {
    return common::fail("cannot use " + folder.string() + " as a folder: it is not a folder");
  }
  // Keeps the owner and set-id/sticky bits and clears group and other, so 0755 becomes 0700. chmod
  // runs only when a group or other bit is set.
  if ((info.st_mode & kGroupAndOthers) != 0 && ::chmod(folder.c_str(), info.st_mode & 07700) != 0) {
    return common::fail(failure("cannot make " + folder.string() + " private", errno));
  }
  return {};
}

}  // namespace shell
