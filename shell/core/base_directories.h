// The base folders that the path service resolves and that path scope entries begin with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace shell {

// The numbering is the one the page sends to plugin:path|resolve_directory.
enum class BaseDirectory : std::uint8_t {
  Audio = 1,
  Cache = 2,
  Config = 3,
  Data = 4,
  LocalData = 5,
  Document = 6,
  Download = 7,
  Picture = 8,
  Public = 9,
  Video = 10,
  Resource = 11,
  Temp = 12,
  AppConfig = 13,
  AppData = 14,
  AppLocalData = 15,
  AppCache = 16,
  AppLog = 17,
  Desktop = 18,
  Executable = 19,
  Font = 20,
  Home = 21,
  Runtime = 22,
  Template = 23,
};

// The folder for a code the page sent (1 to 23), or nothing for any other number.
std::optional<BaseDirectory> baseDirectoryFromCode(std::int64_t code);

// The folder of the user running the program, or nothing when the system has none (an unset XDG
// user folder other than Documents and Desktop, no runtime folder). The application folders are
// the user folders joined with the application identifier.
std::optional<std::filesystem::path> resolveBaseDirectory(BaseDirectory directory,
                                                          std::string_view appIdentifier);

// "$APPDATA" -> AppData: a whole path component, in capitals exactly as written. Anything else,
// "$LOG" and "$appdata" among it, is no variable and stays literal text.
std::optional<BaseDirectory> baseDirectoryFromVariable(std::string_view component);

}  // namespace shell
