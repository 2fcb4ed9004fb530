// The file-system manifest, formed from its 27 command names and 25 folder tokens: a pair for
// each command, six command groups, two application-folder permissions, three empty ones, three
// scope permissions and six sets for each folder token, and the deny-default set.
#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manifest/permission_manifest_parts.h"

namespace manifest {
namespace {

// clang-format off
constexpr std::string_view kCommands[] = {
    "copy_file",
    "create",
    "exists",
    "fstat",
    "ftruncate",
    "lstat",
    "mkdir",
    "open",
    "read",
    "read_dir",
    "read_file",
    "read_text_file",
    "read_text_file_lines",
    "read_text_file_lines_next",
    "remove",
    "rename",
    "seek",
    "size",
    "start_accessing_security_scoped_resource",
    "stat",
    "stop_accessing_security_scoped_resource",
    "truncate",
    "unwatch",
    "watch",
    "write",
    "write_file",
    "write_text_file",
};

// Each stands for one folder, named by "$" and the token in capitals.
constexpr std::string_view kSingleFolderTokens[] = {
    "appcache",
    "appconfig",
    "appdata",
    "applocaldata",
    "applog",
    "audio",
    "cache",
    "config",
    "data",
    "desktop",
    "document",
    "download",
    "exe",
    "font",
    "home",
    "localdata",
    "log",
    "picture",
    "public",
    "resource",
    "runtime",
    "temp",
    "template",
    "video",
};

// The token "app" stands for the five application folders, always in this order.
constexpr std::string_view kAppFolders[] = {
    "$APPCONFIG",
    "$APPDATA",
    "$APPLOCALDATA",
    "$APPCACHE",
    "$APPLOG",
};
// clang-format on

// The six sets of each folder token: a command group joined with one of the token's scopes.
struct FolderSetShape {
  std::string_view suffix;
  std::string_view group;
  std::string_view scopeSuffix;
};

constexpr FolderSetShape kFolderSetShapes[] = {
    {"-read", "read-all", ""},        {"-read-recursive", "read-all", "-recursive"},
    {"-write", "write-all", ""},      {"-write-recursive", "write-all", "-recursive"},
    {"-meta", "read-meta", "-index"}, {"-meta-recursive", "read-meta", "-recursive"},
};

struct FolderToken {
  std::string token;
  std::vector<std::string> folders;
};

std::vector<FolderToken> folderTokens() {
  std::vector<FolderToken> tokens;
  tokens.push_back({"app", {std::begin(kAppFolders), std::end(kAppFolders)}});
  for (std::string_view token : kSingleFolderTokens) {
    std::string variable = "$";
    for (char letter : token) variable += static_cast<char>(std::toupper(letter));
    tokens.push_back({std::string(token), {variable}});
  }
  return tokens;
}

// Two allow entries reach further than their own command; their deny twins do not.
std::vector<std::string> allowedBy(std::string_view command) {
  if (command == "read_text_file_lines") {
    return {"read_text_file_lines", "read_text_file_lines_next"};
  }
  if (command == "write_file") return {"write_file", "open", "write"};
  return {std::string(command)};
}

// A permission with no commands whose scope entries are the folders, each followed by what the
// pattern suffixes add ("" for the folder itself, "/*" directly inside, "/**" anywhere below).
PermissionEntry scopePermission(std::string identifier, const std::vector<std::string>& folders,
                                std::initializer_list<std::string_view> suffixes) {
  PermissionEntry entry = allowing(std::move(identifier), {});
  std::vector<nlohmann::json> scopes;
  for (const std::string& folder : folders) {
    for (std::string_view suffix : suffixes) {
      nlohmann::json scope = nlohmann::json::object();
      scope["path"] = folder + std::string(suffix);
      scopes.push_back(std::move(scope));
    }
  }
  entry.allowedScopes = std::move(scopes);
  return entry;
}

}  // namespace

PermissionManifest fsManifest() {
  PermissionManifest fs;
  fs.defaultSet =
      defaultSet({"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"});

  for (std::string_view command : kCommands) {
    addPermission(fs, allowing("allow-" + hyphenated(command), allowedBy(command)));
    addPermission(fs, denying("deny-" + hyphenated(command), {std::string(command)}));
  }

  const std::vector<PermissionEntry> groups = {
      allowing("read-all", {"read_dir", "read_file", "read", "open", "read_text_file",
                            "read_text_file_lines", "read_text_file_lines_next", "seek", "stat",
                            "lstat", "fstat", "exists", "watch", "unwatch"}),
      allowing("read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}),
      allowing("read-files",
               {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
                "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"}),
      allowing("read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}),
      allowing("write-all", {"mkdir", "create", "copy_file", "remove", "rename", "truncate",
                             "ftruncate", "write", "write_file", "write_text_file"}),
      allowing("write-files", {"create", "copy_file", "remove", "rename", "truncate", "ftruncate",
                               "write", "write_file", "write_text_file"}),
  };
  for (const PermissionEntry& group : groups) addPermission(fs, group);

  // The last name of each list is a scope permission's identifier carried as a command name. No
  // command bears it, so a grant drawn from these admits no call through that name.
  addPermission(fs, allowing("create-app-specific-dirs", {"mkdir", "scope-app-index"}));
  addPermission(fs, allowing("read-app-specific-dirs-recursive",
                             {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                              "read_text_file_lines_next", "exists", "scope-app-recursive"}));

  addPermission(fs, allowing("scope", {}));
  addPermission(fs, allowing("deny-webview-data-linux", {}));
  addPermission(fs, allowing("deny-webview-data-windows", {}));

  for (const FolderToken& folder : folderTokens()) {
    const std::string scope = "scope-" + folder.token;
    addPermission(fs, scopePermission(scope, folder.folders, {"", "/*"}));
    addPermission(fs, scopePermission(scope + "-index", folder.folders, {""}));
    addPermission(fs, scopePermission(scope + "-recursive", folder.folders, {"", "/**"}));
    for (const FolderSetShape& shape : kFolderSetShapes) {
      addPermissionSet(
          fs, permissionSet("allow-" + folder.token + std::string(shape.suffix),
                            {std::string(shape.group), scope + std::string(shape.scopeSuffix)}));
    }
  }
  addPermissionSet(
      fs, permissionSet("deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}));
  return fs;
}

}  // namespace manifest
