#include "shell/services/fs_service.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "shell/core/base_directories.h"
#include "shell/core/path_scope.h"
#include "shell/services/call_args.h"
#include "shell/services/serial_worker.h"
#include "shell/services/text_file.h"

namespace shell {
namespace {

using common::Result;
using nlohmann::json;

// The folder of a new directory, group and others limited by the user's umask as usual.
constexpr mode_t kNewFolderMode = 0777;

// The path argument after the path check, or the refusal.
Result<std::filesystem::path> checkedPath(const Invocation& call, const RuntimeFileScope& runtime,
                                          std::string_view appIdentifier) {
  auto path = requireString(call.args, "path", call.command);
  if (!path) return common::fail(path.error());
  auto options = optionalObject(call.args, "options", call.command);
  if (!options) return common::fail(options.error());

  std::optional<BaseDirectory> baseDirectory;
  if (auto base = options->find("baseDir"); base != options->end() && !base->is_null()) {
    if (base->is_number_integer()) baseDirectory = baseDirectoryFromCode(base->get<std::int64_t>());
    if (!baseDirectory) {
      return common::fail("invalid args for command " + call.command +
                          ": `options.baseDir` must be a folder code from 1 to 23");
    }
  }
  return checkPath(*path, call.globalScope, call.commandScope, runtime, appIdentifier,
                   baseDirectory);
}

Result<json> pathExists(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return json(true);
  if (errno == ENOENT || errno == ENOTDIR) return json(false);
  return common::fail("cannot tell whether " + path.string() + " exists: " + std::strerror(errno));
}

// One level only: the parent must exist already.
Result<json> makeFolder(const Invocation& call, const std::filesystem::path& path) {
  auto options = optionalObject(call.args, "options", call.command);
  if (!options) return common::fail(options.error());
  auto recursive = optionalBool(*options, "recursive", call.command, false);
  if (!recursive) return common::fail(recursive.error());
  if (*recursive) {
    return common::fail("mkdir creates one folder at a time; `recursive` is not supported");
  }
  if (::mkdir(path.c_str(), kNewFolderMode) == 0) return json(nullptr);
  const int error = errno;
  if (error == EEXIST) {
    return common::fail("cannot create folder " + path.string() + ": it already exists");
  }
  if (error == ENOENT) {
    return common::fail("cannot create folder " + path.string() +
                        ": its parent folder does not exist");
  }
  return common::fail("cannot create folder " + path.string() + ": " + std::strerror(error));
}

Result<json> readText(const std::filesystem::path& path) {
  auto text = readTextFile(path);
  if (!text) return common::fail(text.error());
  return json(std::move(text).value());
}

Result<json> writeText(const Invocation& call, const std::filesystem::path& path,
                       const std::string& bytes) {
  auto options = optionalObject(call.args, "options", call.command);
  if (!options) return common::fail(options.error());
  // The command always replaces the whole file; asking for anything else must not quietly do that.
  auto append = optionalBool(*options, "append", call.command, false);
  auto create = optionalBool(*options, "create", call.command, true);
  auto createNew = optionalBool(*options, "createNew", call.command, false);
  for (const auto* flag : {&append, &create, &createNew}) {
    if (!*flag) return common::fail(flag->error());
  }
  if (*append || !*create || *createNew) {
    return common::fail(
        "write_text_file replaces the whole file; `append`, `create` and `createNew` are not "
        "supported");
  }
  auto written = replaceFileContent(path, bytes);
  if (!written) return common::fail(written.error());
  return json(nullptr);
}

class FsService final : public Service {
 public:
  std::string_view name() const override { return "fs"; }

  void setup(AppHandle& app) override {
    runtimeScope_ = &app.fileScope();
    appIdentifier_ = app.config().identifier;
  }

  void invoke(Invocation call, ReplyPtr reply) override {
    const std::string& command = call.command;
    if (command != "exists" && command != "mkdir" && command != "read_text_file" &&
        command != "write_text_file") {
      reply->reject("fs command " + command + " is not supported by this program");
      return;
    }
    if (runtimeScope_ == nullptr) {
      reply->reject("the file-system service was not set up");
      return;
    }
    // Arguments are read here, before the disk work is queued, so a bad call fails at once. The
    // text is written as its UTF-8 bytes.
    std::string bytes;
    if (command == "write_text_file") {
      auto data = requireString(call.args, "data", call.command);
      if (!data) {
        reply->reject(data.error());
        return;
      }
      bytes = std::move(data).value();
    }
    worker_.post([this, call = std::move(call), bytes = std::move(bytes), reply] {
      Result<json> answer = run(call, bytes);
      if (answer.ok()) {
        reply->resolve(std::move(answer).value());
      } else {
        reply->reject(answer.error());
      }
    });
  }

 private:
  Result<json> run(const Invocation& call, const std::string& bytes) const {
    auto path = checkedPath(call, *runtimeScope_, appIdentifier_);
    if (!path) return common::fail(path.error());
    if (call.command == "exists") return pathExists(*path);
    if (call.command == "mkdir") return makeFolder(call, *path);
    if (call.command == "read_text_file") return readText(*path);
    return writeText(call, *path, bytes);
  }

  const RuntimeFileScope* runtimeScope_ = nullptr;
  std::string appIdentifier_;
  // Last member: destroyed first, so queued calls finish while the rest is still there.
  SerialWorker worker_;
};

}  // namespace

std::unique_ptr<Service> makeFsService() { return std::make_unique<FsService>(); }

}  // namespace shell
