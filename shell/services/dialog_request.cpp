/*
 * Turns the page's open and save options into a FileDialogRequest without any GUI, and widens the
 * run-time file scope with what the user picked. Both readers go through readCommon, which reads
 * title, filters and defaultPath and resolves the start folder against the base folder; the open
 * reader then adds its three flags. extensionPattern builds the case-blind glob each filter
 * extension becomes, and admitPickedPath grants a picked path by the request it came from.
 */
#include "shell/services/dialog_request.h"

#include <glib.h>

#include <system_error>

#include "shell/core/base_directories.h"
#include "shell/core/path_scope.h"
#include "shell/services/call_args.h"

namespace shell {
namespace {

using common::Result;
using nlohmann::json;

common::Error invalidOption(std::string_view command, std::string_view what) {
  return common::fail("invalid args for command " + std::string(command) + ": " +
                      std::string(what));
}

Result<std::vector<FileFilter>> readFilters(const json& options, std::string_view command) {
  std::vector<FileFilter> filters;
  auto list = options.find("filters");
  // Absent or null `filters` gives no filters; any malformed entry fails the whole list.
  if (list == options.end() || list->is_null()) return filters;
  if (!list->is_array()) return invalidOption(command, "`filters` must be a list");
  for (const json& entry : *list) {
    if (!entry.is_object()) return invalidOption(command, "each filter must be an object");
    // The name goes through requireString, so a missing one gets the same wording as a missing
    // call argument.
    auto name = requireString(entry, "name", command);
    if (!name) return common::fail(name.error());
    auto extensions = entry.find("extensions");
    // `extensions` must be present and a list; an empty list is accepted and gives a filter with
    // no patterns.
    if (extensions == entry.end() || !extensions->is_array()) {
      return invalidOption(command, "a filter's `extensions` must be a list of strings");
    }
    FileFilter filter{*name, {}};
    for (const json& extension : *extensions) {
      if (!extension.is_string()) {
        return invalidOption(command, "a filter's `extensions` must be a list of strings");
      }
      filter.patterns.push_back(extensionPattern(extension.get<std::string>()));
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// The parts every file dialog shares: title, filters and where it starts.
Result<FileDialogRequest> readCommon(const json& args, std::string_view command,
                                     FileDialogRequest::Kind kind,
                                     const std::filesystem::path& baseFolder) {
  auto options = optionalObject(args, "options", command);
  if (!options) return common::fail(options.error());
  FileDialogRequest request;
  request.kind = kind;
  // Kept unless a non-empty defaultPath names another place.
  request.startFolder = baseFolder;

  auto title = optionalString(*options, "title", command);
  if (!title) return common::fail(title.error());
  request.title = *title;

  auto filters = readFilters(*options, command);
  if (!filters) return common::fail(filters.error());
  request.filters = std::move(filters).value();

  auto defaultPath = optionalString(*options, "defaultPath", command);
  if (!defaultPath) return common::fail(defaultPath.error());
  if (defaultPath->has_value() && !(*defaultPath)->empty()) {
    // An absolute defaultPath replaces baseFolder in the join and a relative one lands under it:
    // with /home/u/Documents, "accounts.csv" gives /home/u/Documents/accounts.csv.
    const std::filesystem::path path = baseFolder / std::filesystem::path(**defaultPath);
    std::error_code error;
    // Only an existing folder becomes the start; anything else splits into folder and name, and
    // since the error is not looked at, a path that cannot be checked is treated as a file.
    if (std::filesystem::is_directory(path, error)) {
      request.startFolder = path;
    } else {
      request.startFolder = path.parent_path();
      // A path ending in a separator has no filename, so only its folder is used.
      if (path.has_filename()) request.fileName = path.filename().string();
    }
  }
  return request;
}

}  // namespace

std::filesystem::path dialogBaseFolder() {
  auto documents = resolveBaseDirectory(BaseDirectory::Document, "");
  std::error_code error;
  // Home is used when Documents cannot be resolved or is not an existing folder.
  if (documents && std::filesystem::is_directory(*documents, error)) return *documents;
  return g_get_home_dir();
}

Result<FileDialogRequest> readOpenRequest(const json& args,
                                          const std::filesystem::path& baseFolder) {
  auto request = readCommon(args, "open", FileDialogRequest::Kind::Open, baseFolder);
  if (!request) return request;
  json options = optionalObject(args, "options", "open").value();  // readCommon checked it
  auto multiple = optionalBool(options, "multiple", "open", false);
  auto directory = optionalBool(options, "directory", "open", false);
  auto recursive = optionalBool(options, "recursive", "open", false);
  // All three flags are read first and then checked in order, so an error in `multiple` is
  // reported before one in `directory` or `recursive`.
  for (const auto* flag : {&multiple, &directory, &recursive}) {
    if (!*flag) return common::fail(flag->error());
  }
  // `multiple: true` is refused rather than ignored; false passes.
  if (*multiple) return invalidOption("open", "the open dialog picks one file or folder only");
  request->pickFolder = *directory;
  request->recursive = *recursive;
  request->fileName.reset();  // an open dialog offers no name to fill in
  return request;
}

Result<FileDialogRequest> readSaveRequest(const json& args,
                                          const std::filesystem::path& baseFolder) {
  return readCommon(args, "save", FileDialogRequest::Kind::Save, baseFolder);
}

std::string extensionPattern(std::string_view extension) {
  // A lone "*" stays as is; without this it would become "*.[*]".
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char character : extension) {
    // Only ASCII letters are folded, each into a bracket pair of both cases, so "Csv" gives
    // "*.[cC][sS][vV]"; other bytes pass through.
    const char lower = (character >= 'A' && character <= 'Z') ? character - 'A' + 'a' : character;
    if (lower >= 'a' && lower <= 'z') {
      pattern += '[';
      pattern += lower;
      pattern += static_cast<char>(lower - 'a' + 'A');
      pattern += ']';
    } else if (character == '*' || character == '?' || character == '[' || character == ']') {
      pattern += '[';  // a glob character in an extension stands for itself
      pattern += character;
      pattern += ']';
    } else {
      pattern += character;
    }
  }
  return pattern;
}

void admitPickedPath(RuntimeFileScope& scope, const FileDialogRequest& request,
                     const std::filesystem::path& picked) {
  // Only an open request for a folder grants a directory, with depth from `recursive`; a saved
  // path or picked file is granted as that one file.
  if (request.kind == FileDialogRequest::Kind::Open && request.pickFolder) {
    scope.allowDirectory(picked, request.recursive);
  } else {
    scope.allowFile(picked);
  }
}

}  // namespace shell
