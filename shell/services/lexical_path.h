// Path text operations of the path service. They work on the text alone, as POSIX paths with "/"
// separators, and never touch the disk (only `resolvePaths` reads the current folder).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Drops empty and "." components and folds ".." into the component before it; "" becomes ".".
std::string normalizePath(std::string_view path);
// Joins the non-empty parts with "/" and normalises the result; no parts give ".".
std::string joinPaths(const std::vector<std::string>& parts);
// Starts from the current folder and applies each part in turn; an absolute part starts afresh.
std::string resolvePaths(const std::vector<std::string>& parts);
// The last component, trailing "/" ignored; `suffix` is cut off when the name ends with it.
std::string baseName(std::string_view path, std::string_view suffix = {});
// Everything before the last component: "." for a bare name, "/" for a name at the root.
std::string dirName(std::string_view path);
// The last component's extension with its dot (".csv"); "" when it has none or is a dot file.
std::string extName(std::string_view path);
bool isAbsolutePath(std::string_view path);

}  // namespace shell
