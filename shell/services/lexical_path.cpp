/*
 * Pure text functions for slash-separated paths. `normalizePath` does the real work, and
 * `joinPaths` and `resolvePaths` first build one string from their parts and then hand it to it.
 * `baseName` and `dirName` both first strip trailing slashes with the helper. `extName` reads its
 * answer from `baseName`.
 */
#include "shell/services/lexical_path.h"

#include <glib.h>

#include <memory>

namespace shell {
namespace {

// The size guard keeps a lone "/" as it is, so the root is never emptied: "a/b//" gives "a/b" but
// "/" stays "/".
std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Worked example: "/a/./b/../c/" splits into "", "a", ".", "b", "..", "c", "" and keeps [a, c],
// giving "/a/c"; the relative "../x/.." keeps "..", adds x, folds it back, and gives "..".
std::string normalizePath(std::string_view path) {
  const bool absolute = isAbsolutePath(path);
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // Using <= lets the component after the last slash (or the whole path when there is none) be
  // read, with end set to the size; start then passes the size and the loop ends.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // Under an absolute path a ".." with nothing to fold is dropped, so "/.." gives "/".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(component);  // above a relative start: keep it, nothing to fold into
      }
      continue;
    }
    kept.push_back(component);
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += '/';
    result += kept[i];
  }
  return result.empty() ? "." : result;
}

// An absolute part does not restart the path here: {"a", "/b"} is joined as "a//b" and normalised
// to "a/b".
std::string joinPaths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalizePath(joined);
}

std::string resolvePaths(const std::vector<std::string>& parts) {
  // The current folder from GLib is owned by this pointer and released with g_free once it has
  // been copied.
  std::unique_ptr<char, decltype(&g_free)> current(g_get_current_dir(), &g_free);
  std::string resolved = current.get();
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // Example: with current folder "/home/u" and parts {"a", "/b", "c"}, the result is "/b" and
    // then "/b/c".
    resolved = isAbsolutePath(part) ? part : resolved + "/" + part;
  }
  return normalizePath(resolved);
}

std::string baseName(std::string_view path, std::string_view suffix) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return "";
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The name must be longer than the suffix: baseName("x.txt", ".txt") gives "x", but
  // baseName(".txt", ".txt") keeps ".txt".
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
    name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::string dirName(std::string_view path) {
  path = withoutTrailingSlashes(path);
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // "a//b" finds the slash at index 2, and its "a/" is trimmed to "a"; "/a" leaves an empty
  // folder, which becomes "/".
  std::string_view folder = withoutTrailingSlashes(path.substr(0, slash));
  return folder.empty() ? "/" : std::string(folder);
}

std::string extName(std::string_view path) {
  std::string name = baseName(path);
  std::size_t dot = name.rfind('.');
  // A dot at index 0 marks a dot file (".bashrc" gives ""); "a.tar.gz" gives ".gz" and "a." gives
  // ".".
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

}  // namespace shell
