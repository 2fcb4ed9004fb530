// What the page asks of an open or save dialog, read from its options without any GUI, and what a
// picked path adds to the run-time file scope. The GTK dialog service shows the dialog.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace shell {

class RuntimeFileScope;

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.[cC][sS][vV]" for the extension "csv"
};

struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
  std::filesystem::path startFolder;    // the folder the dialog shows first
  std::optional<std::string> fileName;  // save: the name filled in
  bool pickFolder = false;              // open: a folder instead of a file
  bool recursive = false;               // a picked folder admits every depth
};

// `args` is the call's arguments: {options: {...}}. Open takes one file or folder; asking for
// several is an error. A dialog starts in `baseFolder` unless its defaultPath names another
// folder; a relative defaultPath ("accounts.csv") lies in `baseFolder`, never in the folder the
// program was started from.
common::Result<FileDialogRequest> readOpenRequest(const nlohmann::json& args,
                                                  const std::filesystem::path& baseFolder);
common::Result<FileDialogRequest> readSaveRequest(const nlohmann::json& args,
                                                  const std::filesystem::path& baseFolder);

// Where the file dialogs start: the user's Documents folder, or the home folder while there is
// none.
std::filesystem::path dialogBaseFolder();

// A file-name pattern for one extension that ignores ASCII letter case, since files named
// "ACCOUNTS.CSV" are as much CSV files as "accounts.csv". "*" stands for every file.
std::string extensionPattern(std::string_view extension);

// Admits the picked path for the rest of the run: a file exactly, a folder with what lies in it
// (every depth when the request is recursive).
void admitPickedPath(RuntimeFileScope& scope, const FileDialogRequest& request,
                     const std::filesystem::path& picked);

}  // namespace shell
