/*
 * Answers path calls within `invoke`, with no waiting. `run` picks a branch by command name and
 * checks the arguments through the shared argument helpers. It then calls the text functions of
 * lexical_path and wraps the result as JSON. Any failure becomes the text the page's call is
 * rejected with. `resolve_directory` turns a page folder code into a base folder, using the
 * identifier stored by `setup`, and can add a relative path below it.
 */
#include "shell/services/path_service.h"

#include <glib.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "shell/core/base_directories.h"
#include "shell/services/call_args.h"
#include "shell/services/lexical_path.h"

namespace shell {
namespace {

using common::Result;
using nlohmann::json;

// Names for error texts, indexed by the code the page sends.
constexpr std::array<std::string_view, 24> kDirectoryNames = {
    "",         "Audio",  "Cache",   "Config",     "Data", "LocalData", "Document", "Download",
    "Picture",  "Public", "Video",   "Resource",   "Temp", "AppConfig", "AppData",  "AppLocalData",
    "AppCache", "AppLog", "Desktop", "Executable", "Font", "Home",      "Runtime",  "Template"};

// The checks run in order: `paths` missing or null, then not an array, then the first non-string
// element. An empty array passes and gives no parts, so join answers "." and resolve answers the
// current folder.
Result<std::vector<std::string>> requirePathList(const json& args, std::string_view command) {
  auto found = args.find("paths");
  if (found == args.end() || found->is_null()) {
    return common::fail("invalid args for command " + std::string(command) +
                        ": missing required argument `paths`");
  }
  if (!found->is_array()) {
    return common::fail("invalid args for command " + std::string(command) +
                        ": `paths` must be a list of strings");
  }
  std::vector<std::string> parts;
  for (const json& part : *found) {
    if (!part.is_string()) {
      return common::fail("invalid args for command " + std::string(command) +
                          ": `paths` must be a list of strings");
    }
    parts.push_back(part.get<std::string>());
  }
  return parts;
}

// Folder names come from the environment and the disk; the page can only use them as UTF-8 text.
Result<json> pathText(std::string path) {
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
    return common::fail("the folder path is not valid UTF-8 text, so it cannot be handed over");
  }
  return json(std::move(path));
}

class PathService final : public Service {
 public:
  std::string_view name() const override { return "path"; }

  // `appIdentifier_` stays empty until this runs, and only resolve_directory reads it.
  void setup(AppHandle& app) override { appIdentifier_ = app.config().identifier; }

  void invoke(Invocation call, ReplyPtr reply) override {
    Result<json> answer = run(call.command, call.args);
    if (answer.ok()) {
      reply->resolve(std::move(answer).value());
    } else {
      reply->reject(answer.error());
    }
  }

 private:
  Result<json> run(const std::string& command, const json& args) const {
    if (command == "resolve_directory") return resolveDirectory(args);
    if (command == "join" || command == "resolve") {
      auto parts = requirePathList(args, command);
      if (!parts) return common::fail(parts.error());
      // Only resolve's result goes through the UTF-8 check, because it begins with the current
      // folder read from the system; join's result is built from the page's parts alone.
      return command == "join" ? json(joinPaths(*parts)) : pathText(resolvePaths(*parts));
    }
    if (command == "basename" || command == "dirname" || command == "extname" ||
        command == "is_absolute" || command == "normalize") {
      auto path = requireString(args, "path", command);
      if (!path) return common::fail(path.error());
      // basename is the branch left after the four tests below, so its optional `ext` is read, and
      // can fail the call, for basename only.
      if (command == "dirname") return json(dirName(*path));
      if (command == "extname") return json(extName(*path));
      if (command == "is_absolute") return json(isAbsolutePath(*path));
      if (command == "normalize") return json(normalizePath(*path));
      auto suffix = optionalString(args, "ext", command);
      if (!suffix) return common::fail(suffix.error());
      return json(baseName(*path, suffix->value_or("")));
    }
    return common::fail("path command " + command + " is not supported");
  }

  // {directory: code, path?: text below it} -> the folder's absolute path.
  Result<json> resolveDirectory(const json& args) const {
    auto code = args.find("directory");
    // Only a JSON integer passes; 3.0 or "3" is rejected here with the range message.
    if (code == args.end() || !code->is_number_integer()) {
      return common::fail(
          "invalid args for command resolve_directory: `directory` must be a folder code from 1 "
          "to 23");
    }
    // Integer codes that `baseDirectoryFromCode` does not map give the "unknown base folder"
    // error.
    std::optional<BaseDirectory> directory = baseDirectoryFromCode(code->get<std::int64_t>());
    if (!directory) {
      return common::fail("unknown base folder code " + std::to_string(code->get<std::int64_t>()));
    }
    auto below = optionalString(args, "path", "resolve_directory");
    if (!below) return common::fail(below.error());

    // A base folder that `resolveBaseDirectory` gives no answer for is reported by name, taken
    // from the table and indexed by the enum's value.
    std::optional<std::filesystem::path> folder = resolveBaseDirectory(*directory, appIdentifier_);
    if (!folder) {
      return common::fail("the " +
                          std::string(kDirectoryNames[static_cast<std::size_t>(*directory)]) +
                          " folder is not known on this system");
    }
    // With no `path`, or an empty one, the folder comes back as it is, without normalising.
    // Otherwise it is joined and normalised, so "/home/u/Documents" with "sub/./f.txt" gives
    // "/home/u/Documents/sub/f.txt".
    if (!below->has_value() || (*below)->empty()) return pathText(folder->string());
    return pathText(joinPaths({folder->string(), **below}));
  }

  // Passed to `resolveBaseDirectory` for each resolve_directory call.
  std::string appIdentifier_;
};

}  // namespace

std::unique_ptr<Service> makePathService() { return std::make_unique<PathService>(); }

}  // namespace shell
