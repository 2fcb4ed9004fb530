// Which file paths the file-system service may touch: the path check over the granted scopes and
// the run-time file scope of paths the user picked or dropped.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "manifest/glob_pattern.h"
#include "manifest/permission_grants.h"
#include "shell/core/base_directories.h"

namespace shell {

// Paths admitted for the rest of the run: what the user picked in a dialog or dropped on the
// window. Safe to use from any thread; the allow and deny sets each have their own lock.
class RuntimeFileScope {
 public:
  // Exactly this file (glob characters in its name are taken literally).
  void allowFile(const std::filesystem::path& path);
  // The folder itself and what lies directly in it, or everything below it when recursive.
  void allowDirectory(const std::filesystem::path& path, bool recursive);

  // The candidate is a prepared path, absolute with symbolic links followed (see checkPath).
  bool denies(const std::filesystem::path& candidate) const;
  bool allows(const std::filesystem::path& candidate) const;

 private:
  void addAllowPatterns(std::vector<manifest::GlobPattern> patterns);

  mutable std::mutex allowLock_;
  std::vector<manifest::GlobPattern> allow_;
  mutable std::mutex denyLock_;
  std::vector<manifest::GlobPattern> deny_;  // nothing adds to it yet; checked all the same
};

// Decides whether a file-system command may use the path the page sent. The path may be a
// "file:" URL; a relative path is resolved against the base folder when the call names one. A
// ".." component is refused outright. The path is admitted when no deny pattern of the run-time
// scope or of the global and command scopes matches it and an allow pattern of either does;
// otherwise the answer is "forbidden path: " + the path. The answer is the path the service
// uses: the one that was checked, with symbolic links followed.
common::Result<std::filesystem::path> checkPath(
    std::string_view pathArgument, const manifest::GrantScope& globalScope,
    const manifest::GrantScope& commandScope, const RuntimeFileScope& runtime,
    std::string_view appIdentifier, std::optional<BaseDirectory> baseDirectory = std::nullopt);

// The glob patterns of one path scope entry ("$APPDATA/**"): its base-folder variable expanded,
// ".." components dropped. Empty when the folder cannot be determined.
std::vector<manifest::GlobPattern> compilePathEntry(std::string_view entry,
                                                    std::string_view appIdentifier);

}  // namespace shell
