/*
 * Turns the numbered base folders the page names, and the "$" variables scope entries begin with,
 * into folders of the current user. A code or a variable is first looked up as a BaseDirectory;
 * resolveBaseDirectory then asks GLib's XDG folders, the environment or /proc for the path, and
 * joins the application identifier for the application folders. Folders GLib or the environment
 * leave unset come back as nothing, except where a conventional fallback is chosen.
 */
#include "shell/core/base_directories.h"

#include <glib.h>

#include <array>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace shell {

namespace {

namespace fs = std::filesystem;

// The path variables as they are written in scope entries. "$LOG" is deliberately not among them.
constexpr std::array<std::pair<std::string_view, BaseDirectory>, 23> kVariables{{
    {"$AUDIO", BaseDirectory::Audio},
    {"$CACHE", BaseDirectory::Cache},
    {"$CONFIG", BaseDirectory::Config},
    {"$DATA", BaseDirectory::Data},
    {"$LOCALDATA", BaseDirectory::LocalData},
    {"$DOCUMENT", BaseDirectory::Document},
    {"$DOWNLOAD", BaseDirectory::Download},
    {"$PICTURE", BaseDirectory::Picture},
    {"$PUBLIC", BaseDirectory::Public},
    {"$VIDEO", BaseDirectory::Video},
    {"$RESOURCE", BaseDirectory::Resource},
    {"$TEMP", BaseDirectory::Temp},
    {"$APPCONFIG", BaseDirectory::AppConfig},
    {"$APPDATA", BaseDirectory::AppData},
    {"$APPLOCALDATA", BaseDirectory::AppLocalData},
    {"$APPCACHE", BaseDirectory::AppCache},
    {"$APPLOG", BaseDirectory::AppLog},
    {"$DESKTOP", BaseDirectory::Desktop},
    {"$EXE", BaseDirectory::Executable},
    {"$FONT", BaseDirectory::Font},
    {"$HOME", BaseDirectory::Home},
    {"$RUNTIME", BaseDirectory::Runtime},
    {"$TEMPLATE", BaseDirectory::Template},
}};

// A null and an empty text both count as unset, so an empty answer never becomes an empty relative
// path.
std::optional<fs::path> nonEmpty(const char* path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  return fs::path(path);
}

std::optional<fs::path> specialDirectory(GUserDirectory which) {
  return nonEmpty(g_get_user_special_dir(which));
}

// The desktop writes the home folder itself for a user folder it could not find ("$HOME/"); as
// Documents that would put every file of the home folder in the page's reach, so it counts as
// unset.
std::optional<fs::path> documentsFolder(const fs::path& home) {
  auto configured = specialDirectory(G_USER_DIRECTORY_DOCUMENTS);
  if (configured) {
    // A trailing separator and normalisation make "/home/u" and "/home/u/" compare equal;
    // fs::equivalent also catches a Documents link that resolves to the home folder, and counts as
    // not equal when either folder cannot be examined.
    const fs::path folder = (*configured / "").lexically_normal();
    std::error_code error;
    const bool isHome =
        folder == (home / "").lexically_normal() || fs::equivalent(folder, home, error);
    if (!isHome) return configured;
  }
  // The fallback is returned whether or not that folder exists.
  return home / "Documents";
}

std::optional<fs::path> appFolder(std::optional<fs::path> base, std::string_view identifier) {
  // Without an application identifier every application folder is unset, rather than the bare user
  // folder.
  if (!base || identifier.empty()) return std::nullopt;
  return *base / fs::path(identifier);
}

// The folder the running program lies in.
std::optional<fs::path> executableFolder() {
  std::error_code error;
  // The running program's path is read from the Linux /proc link, so a read failure leaves
  // Resource unset.
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) return std::nullopt;
  return executable.parent_path();
}

}  // namespace

std::optional<BaseDirectory> baseDirectoryFromCode(std::int64_t code) {
  // The enumerators run without gaps from 1 to 23, so a range check suffices: 0, 24 and negatives
  // give nothing.
  if (code < static_cast<std::int64_t>(BaseDirectory::Audio) ||
      code > static_cast<std::int64_t>(BaseDirectory::Template)) {
    return std::nullopt;
  }
  return static_cast<BaseDirectory>(code);
}

std::optional<fs::path> resolveBaseDirectory(BaseDirectory directory,
                                             std::string_view appIdentifier) {
  const fs::path home = g_get_home_dir();
  const fs::path data = g_get_user_data_dir();
  switch (directory) {
    case BaseDirectory::Audio:
      return specialDirectory(G_USER_DIRECTORY_MUSIC);
    case BaseDirectory::Cache:
      return nonEmpty(g_get_user_cache_dir());
    case BaseDirectory::Config:
      return nonEmpty(g_get_user_config_dir());
    case BaseDirectory::Data:
    // Data and LocalData share one folder here, as do AppData and AppLocalData below.
    case BaseDirectory::LocalData:
      return nonEmpty(g_get_user_data_dir());
    case BaseDirectory::Document:
      // Without a configured Documents folder the conventional one is meant.
      return documentsFolder(home);
    case BaseDirectory::Download:
      return specialDirectory(G_USER_DIRECTORY_DOWNLOAD);
    case BaseDirectory::Picture:
      return specialDirectory(G_USER_DIRECTORY_PICTURES);
    case BaseDirectory::Public:
      return specialDirectory(G_USER_DIRECTORY_PUBLIC_SHARE);
    case BaseDirectory::Video:
      return specialDirectory(G_USER_DIRECTORY_VIDEOS);
    case BaseDirectory::Resource:
      // Resource is the folder holding the running program.
      return executableFolder();
    case BaseDirectory::Temp:
      return nonEmpty(g_get_tmp_dir());
    case BaseDirectory::AppConfig:
      return appFolder(nonEmpty(g_get_user_config_dir()), appIdentifier);
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData:
      return appFolder(nonEmpty(g_get_user_data_dir()), appIdentifier);
    case BaseDirectory::AppCache:
      return appFolder(nonEmpty(g_get_user_cache_dir()), appIdentifier);
    case BaseDirectory::AppLog:
      // The logs folder is built from the data folder as GLib reported it, then the identifier,
      // then "logs".
      if (auto folder = appFolder(data, appIdentifier)) return *folder / "logs";
      return std::nullopt;
    case BaseDirectory::Desktop:
      return specialDirectory(G_USER_DIRECTORY_DESKTOP);
    case BaseDirectory::Executable:
      // Executable is the user's binaries folder, not the running program's folder: XDG_BIN_HOME
      // when set and non-empty, else ".local/bin" in the home folder.
      if (auto bin = nonEmpty(std::getenv("XDG_BIN_HOME"))) return bin;
      return home / ".local" / "bin";
    case BaseDirectory::Font:
      return data / "fonts";
    case BaseDirectory::Home:
      return home;
    case BaseDirectory::Runtime:
      // GLib would fall back to the cache folder; a missing runtime folder is reported as such.
      return nonEmpty(std::getenv("XDG_RUNTIME_DIR"));
    case BaseDirectory::Template:
      return specialDirectory(G_USER_DIRECTORY_TEMPLATES);
  }
  // Reached only for a value outside the enumerators.
  return std::nullopt;
}

std::optional<BaseDirectory> baseDirectoryFromVariable(std::string_view component) {
  // Linear search with exact comparison: the component must equal the whole variable, so
  // "$APPDATAX" or "$appdata" is not found.
  for (const auto& [variable, directory] : kVariables) {
    if (component == variable) return directory;
  }
  return std::nullopt;
}

}  // namespace shell
