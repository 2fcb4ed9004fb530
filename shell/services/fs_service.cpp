#include "shell/services/fs_service.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "shell/core/base_directories.h"
#include "shell/core/path_scope.h"
#include "shell/core/standard_error.h"
#include "shell/services/call_args.h"
#include "shell/services/serial_worker.h"
#include "shell/services/text_file.h"

namespace shell {
namespace {

using common::Result;
using nlohmann::json;

// The folder of a new directory, group and others limited by the user's umask as usual.
constexpr mode_t kNewFolderMode = 0777;
// A Documents folder made for passwords.json: the user's own, as the desktop makes its user
// folders.
constexpr mode_t kDocumentsFolderMode = 0700;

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

// Makes the Documents folder when `file` lies directly in it and it is missing. `file` is a
// checked path, whose existing leading folders are in canonical form, and so is `documents`.
Result<void> makeMissingDocumentsFolder(const std::filesystem::path& file,
                                        const std::optional<std::filesystem::path>& documents) {
  if (!documents || file.parent_path() != *documents) return {};
  struct stat info {};
  if (::stat(documents->c_str(), &info) == 0 || errno != ENOENT) return {};
  // Made with no bits for group and others whatever the umask, then given the owner's full
  // access in case the umask took some of it.
  if (::mkdir(documents->c_str(), kDocumentsFolderMode) != 0) {
    const int error = errno;
    if (error == EEXIST) return {};  // made meanwhile by someone else
    const std::string cause =
        error == ENOENT ? "its parent folder does not exist" : std::strerror(error);
    return common::fail("cannot write " + file.string() + ": cannot create the Documents folder " +
                        documents->string() + ": " + cause);
  }
  if (::chmod(documents->c_str(), kDocumentsFolderMode) != 0) {
    return common::fail("cannot write " + file.string() + ": cannot make the Documents folder " +
                        documents->string() + " private: " + std::strerror(errno));
  }
  return {};
}

// What a write expects the file to hold right before it replaces it: the text a reader read, by
// the SHA-256 of its UTF-8 (as read_text_file answers it), or no file at all (no digest).
struct ExpectedContent {
  std::optional<std::string> sha256;
};

// The `expectedSha256` option: absent, no expectation; null, the file must be missing; else the
// lower-case hexadecimal SHA-256 the file's text must have.
Result<std::optional<ExpectedContent>> expectedContentOption(const json& options,
                                                             const std::string& command) {
  auto found = options.find("expectedSha256");
  if (found == options.end()) return std::optional<ExpectedContent>();
  if (found->is_null()) return std::optional(ExpectedContent{});
  const bool isDigest = found->is_string() && found->get_ref<const std::string&>().size() == 64 &&
                        found->get_ref<const std::string&>().find_first_not_of(
                            "0123456789abcdef") == std::string::npos;
  if (!isDigest) {
    return common::fail("invalid args for command " + command +
                        ": `options.expectedSha256` must be null or 64 lower-case hexadecimal "
                        "digits");
  }
  return std::optional(ExpectedContent{found->get<std::string>()});
}

std::string sha256Hex(std::string_view bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> digest(
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                  bytes.size()),
      &g_free);
  return digest.get();
}

// Whether the file still holds what the write expects. Refused with the prefix "changed since
// read: ", which the page looks for: it then reads the file again and settles with it.
Result<void> checkExpectedContent(const std::filesystem::path& path,
                                  const ExpectedContent& expected) {
  const std::string changed = "changed since read: " + path.string();
  auto present = pathExists(path);
  if (!present) return common::fail(present.error());
  if (!expected.sha256) {
    if (present->get<bool>()) return common::fail(changed + " was made after it was read");
    return {};
  }
  if (!present->get<bool>()) return common::fail(changed + " was removed after it was read");
  auto text = readTextFile(path);
  if (!text) return common::fail(text.error());
  if (sha256Hex(*text) != *expected.sha256) {
    return common::fail(changed + " no longer holds the text that was read");
  }
  return {};
}

Result<json> writeText(const Invocation& call, const std::filesystem::path& path,
                       const std::string& bytes,
                       const std::optional<std::filesystem::path>& documents,
                       const TaskTicket& ticket) {
  auto options = optionalObject(call.args, "options", call.command);
  if (!options) return common::fail(options.error());
  auto expected = expectedContentOption(*options, call.command);
  if (!expected) return common::fail(expected.error());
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
  if (auto made = makeMissingDocumentsFolder(path, documents); !made) {
    return common::fail(made.error());
  }
  // Checked right before the rename, so the window for another writer is as short as it can be.
  auto written = replaceFileContent(path, bytes, [&]() -> Result<void> {
    // Given up while it ran: the caller was told it failed, and a newer write may follow.
    if (ticket.givenUp()) {
      return common::fail("cannot write " + path.string() + ": the write was given up");
    }
    if (*expected) return checkExpectedContent(path, **expected);
    return {};
  });
  if (!written) return common::fail(written.error());
  return json(nullptr);
}

// What the page hears when a call is given up, in the words of the command's other failures.
std::string timeoutError(const Invocation& call, std::chrono::milliseconds bound) {
  auto path = call.args.find("path");
  const std::string shown = path != call.args.end() && path->is_string() ? path->get<std::string>()
                                                                         : std::string("the path");
  const std::string within =
      bound >= std::chrono::seconds(1)
          ? std::to_string(std::chrono::duration_cast<std::chrono::seconds>(bound).count()) + " s"
          : std::to_string(bound.count()) + " ms";
  const std::string why = ": the file system did not answer within " + within;
  if (call.command == "exists") return "cannot tell whether " + shown + " exists" + why;
  if (call.command == "mkdir") return "cannot create folder " + shown + why;
  if (call.command == "read_text_file") return "cannot read " + shown + why;
  return "cannot write " + shown + why;
}

// What a call needs besides its own arguments; shared with calls that may outlive the service
// (one stuck in the kernel is left behind).
struct CallContext {
  const RuntimeFileScope* runtimeScope;
  std::string appIdentifier;
  std::optional<std::filesystem::path> documentsFolder;  // in the form checked paths take
};

Result<json> runCall(const CallContext& context, const Invocation& call, const std::string& bytes,
                     const TaskTicket& ticket) {
  auto path = checkedPath(call, *context.runtimeScope, context.appIdentifier);
  if (!path) return common::fail(path.error());
  if (call.command == "exists") return pathExists(*path);
  if (call.command == "mkdir") return makeFolder(call, *path);
  if (call.command == "read_text_file") return readText(*path);
  return writeText(call, *path, bytes, context.documentsFolder, ticket);
}

class FsService final : public Service {
 public:
  FsService(FsServiceBounds bounds, std::optional<std::filesystem::path> documentsFolder)
      : bounds_(bounds), documentsFolder_(std::move(documentsFolder)), worker_(bounds.perCall) {}

  // Calls still queued when the program ends (the mirror written right before a close) are
  // carried out, for as long as the exit bound allows.
  ~FsService() override {
    const std::size_t unfinished = worker_.finish(bounds_.atExit);
    if (unfinished == 0) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bounds_.atExit).count();
    reportOnStandardError(std::to_string(unfinished) +
                          " file call(s) of the page did not finish within " +
                          std::to_string(seconds) + " s of the end; the program ends without them");
  }

  std::string_view name() const override { return "fs"; }

  void setup(AppHandle& app) override {
    const std::string& identifier = app.config().identifier;
    std::optional<std::filesystem::path> documents =
        documentsFolder_ ? documentsFolder_
                         : resolveBaseDirectory(BaseDirectory::Document, identifier);
    // Compared with checked paths, which have their existing leading folders resolved.
    if (documents) {
      std::error_code error;
      auto resolved = std::filesystem::weakly_canonical(*documents, error);
      documents = error ? std::nullopt : std::optional(resolved);
    }
    context_ = std::make_shared<CallContext>(
        CallContext{&app.fileScope(), identifier, std::move(documents)});
  }

  void invoke(Invocation call, ReplyPtr reply) override {
    const std::string& command = call.command;
    if (command != "exists" && command != "mkdir" && command != "read_text_file" &&
        command != "write_text_file") {
      reply->reject("fs command " + command + " is not supported by this program");
      return;
    }
    if (!context_) {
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
    std::string timeout = timeoutError(call, bounds_.perCall);
    worker_.post(
        [context = context_, call = std::move(call), bytes = std::move(bytes),
         reply](const TaskTicket& ticket) {
          Result<json> answer = runCall(*context, call, bytes, ticket);
          if (answer.ok()) {
            reply->resolve(std::move(answer).value());
          } else {
            reply->reject(answer.error());
          }
        },
        [reply, timeout = std::move(timeout)] { reply->reject(timeout); });
  }

 private:
  const FsServiceBounds bounds_;
  const std::optional<std::filesystem::path> documentsFolder_;
  std::shared_ptr<const CallContext> context_;
  // Last member: destroyed first, while the rest is still there.
  SerialWorker worker_;
};

}  // namespace

std::unique_ptr<Service> makeFsService(FsServiceBounds bounds,
                                       std::optional<std::filesystem::path> documentsFolder) {
  return std::make_unique<FsService>(bounds, std::move(documentsFolder));
}

}  // namespace shell
